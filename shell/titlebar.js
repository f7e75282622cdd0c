(() => {
  let over = false
  const interactive = 'button,a,input,select,textarea,label,[role=button],[role=tab],[role=separator],[draggable=true],[contenteditable=true],.tab'
  const check = (e) => {
    const t = e.target
    const now = !!(t && typeof t.closest === 'function' && t.closest('.titlebar, .auth') &&
      !t.closest(interactive) && !t.closest('.auth-card'))
    if (now !== over) {
      over = now
      window.webkit.messageHandlers.@VELMORA_TITLEBAR_CHANNEL@.postMessage(now)
    }
  }
  window.addEventListener('mousemove', check, { capture: true, passive: true })
  window.addEventListener('mouseover', check, { capture: true, passive: true })
  // The colour under the window buttons, as "#rrggbbaa": the backgrounds at the middle button,
  // painted bottom first on a pixel of a canvas, which turns any colour the page writes into sRGB.
  // The buttons keep their place whatever the zoom; the engine's outerWidth is the view's width
  // unzoomed, innerWidth the same in CSS pixels.
  const zoom = () => {
    const z = outerWidth / innerWidth
    return z > 0.2 && z < 5 ? z : 1
  }
  const pixel = document.createElement('canvas')
  pixel.width = pixel.height = 1
  const paint = pixel.getContext('2d', { willReadFrequently: true })
  const fill = (colour) => {
    paint.fillStyle = 'transparent'
    paint.fillStyle = colour
    paint.fillRect(0, 0, 1, 1)
  }
  const backgroundOf = (e) => getComputedStyle(e).backgroundColor
  const read = () => paint.getImageData(0, 0, 1, 1).data
  let band = ''
  const sample = () => {
    const root = document.documentElement, body = document.body
    if (!root) return
    paint.clearRect(0, 0, 1, 1)
    fill(backgroundOf(root))
    // The root's background is the canvas's; without one, the body's is.
    const rootless = read()[3] === 0 && body
    if (rootless) fill(backgroundOf(body))
    const z = zoom()
    for (const e of document.elementsFromPoint(46 / z, 23 / z).reverse())
      if (e !== root && !(rootless && e === body)) fill(backgroundOf(e))
    const now = '#' + Array.from(read(), (v) => v.toString(16).padStart(2, '0')).join('')
    if (now !== band) {
      band = now
      window.webkit.messageHandlers.@VELMORA_TITLEBAR_CHANNEL@.postMessage(now)
    }
  }
  // Again whenever it may have changed, at most once a frame.
  let due = false
  const later = () => {
    if (due) return
    due = true
    requestAnimationFrame(() => {
      due = false
      sample()
    })
  }
  new MutationObserver(later).observe(document, { attributes: true, childList: true, subtree: true })
  for (const type of ['load', 'resize', 'transitionend', 'animationend'])
    window.addEventListener(type, later, { capture: true, passive: true })
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', later)
  sample()
})()
