"""Fails when an icon drawn at its own size has pixels partly covered outside its rounded corners: a shape
on half pixels, which blurs to grey at that size. Usage: icon_on_grid.py ICON.svg SIZE CORNER"""

import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402


def partly_covered(path, size, corner):
    image = GdkPixbuf.Pixbuf.new_from_file_at_size(path, size, size)
    assert image.get_has_alpha() and image.get_n_channels() == 4
    data, stride = image.get_pixels(), image.get_rowstride()
    found = []
    for y in range(size):
        for x in range(size):
            in_corner = min(x, size - 1 - x) < corner and min(y, size - 1 - y) < corner
            alpha = data[y * stride + x * 4 + 3]
            if not in_corner and alpha not in (0, 255):
                found.append((x, y, alpha))
    return found


if __name__ == "__main__":
    path, size, corner = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    found = partly_covered(path, size, corner)
    if found:
        sys.exit(f"{path}: {len(found)} pixels partly covered at {size} px (x, y, alpha): {found}")
