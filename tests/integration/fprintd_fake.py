'''A fake fprintd (net.reactivated.Fprint) for the integration tests.

A python3-dbusmock template:
  /usr/bin/python3 -m dbusmock --template fprintd_fake.py [-p '{"devices": [["right-index-finger"]]}']
where "devices" lists the readers to start with, each by its enrolled fingers.
The tests drive it through org.freedesktop.DBus.Mock on the manager object:
  AddDevice(fingers as) -> o          a reader with these enrolled fingers; the
                                      first reader added is the default one
  SetEnrolled(device o, fingers as)
  SetEmptyListAnswer(device o, error b)  with no finger enrolled, answer
                                      ListEnrolledFingers with an error (as
                                      fprintd does) or with an empty list
  SetVerifyScript(device o, steps a(sb))  the VerifyStatus (result, done)
                                      signals each VerifyStart emits, one per
                                      main loop turn; after the last the reader
                                      waits for a finger that never comes
  SetVerifyScripts(device o, rounds aa(sb))  a script for each VerifyStart in
                                      turn, counted from this call; the last
                                      one serves every later VerifyStart
  Vanish() / Reappear()               give up and take back the bus name, as
                                      fprintd stopping and starting again
  Quit()                              exit, as fprintd does when idle
Every device object logs its calls (GetCalls, MethodCalled) and takes its
own EmitSignal for statuses sent by the test itself.
'''
import os

import dbus
from gi.repository import GLib
from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True
DEVICE_IFACE = 'net.reactivated.Fprint.Device'
ERROR = 'net.reactivated.Fprint.Error.'


def _error(name, message):
    return dbus.exceptions.DBusException(message, name=ERROR + name)


def load(mock, parameters):
    mock.fake_devices = []
    mock.AddMethods(MAIN_IFACE, [
        ('GetDevices', '', 'ao', lambda self: dbus.Array(self.fake_devices, signature='o')),
        ('GetDefaultDevice', '', 'o', _default_device),
    ])
    for fingers in parameters.get('devices', []):
        AddDevice(mock, fingers)


def _default_device(manager):
    if not manager.fake_devices:
        raise _error('NoSuchDevice', 'No devices available')
    return manager.fake_devices[0]


def _list_enrolled(device, _username):
    if not device.fake_fingers and device.fake_empty_is_error:
        raise _error('NoEnrolledPrints', 'Failed to discover prints')
    return dbus.Array(device.fake_fingers, signature='s')


def _claim(device, _username):
    if device.fake_claimed:
        raise _error('AlreadyInUse', 'Device was already claimed')
    device.fake_claimed = True


def _release(device):
    if not device.fake_claimed:
        raise _error('ClaimDevice', 'Device was not claimed before use')
    device.fake_claimed = False
    device.fake_verifying = False


def _verify_start(device, finger):
    if not device.fake_claimed:
        raise _error('ClaimDevice', 'Device was not claimed before use')
    if device.fake_verifying:
        raise _error('AlreadyInUse', 'Verification already in progress')
    if not device.fake_fingers:
        raise _error('NoEnrolledPrints', 'No fingerprints enrolled')
    device.fake_verifying = True
    device.fake_round += 1
    scripts = device.fake_scripts
    pending = list(scripts[min(device.fake_round - device.fake_first_round, len(scripts) - 1)])
    this_round = device.fake_round
    device.EmitSignal(DEVICE_IFACE, 'VerifyFingerSelected', 's', [finger])

    # Idle callbacks run after the VerifyStart reply has gone out.
    def next_status():
        if not device.fake_verifying or device.fake_round != this_round or not pending:
            return False
        result, done = pending.pop(0)
        device.EmitSignal(DEVICE_IFACE, 'VerifyStatus', 'sb', [result, done])
        return not done
    GLib.idle_add(next_status)


def _verify_stop(device):
    if not device.fake_claimed:
        raise _error('ClaimDevice', 'Device was not claimed before use')
    if not device.fake_verifying:
        raise _error('NoActionInProgress', 'No verification in progress')
    device.fake_verifying = False


@dbus.service.method(MOCK_IFACE, in_signature='as', out_signature='o')
def AddDevice(self, fingers):
    path = '/net/reactivated/Fprint/Device/%d' % len(self.fake_devices)
    self.AddObject(path, DEVICE_IFACE, {
        'name': dbus.String('Fake Reader'),
        'num-enroll-stages': dbus.Int32(5),
        'scan-type': dbus.String('press'),
        'finger-present': dbus.Boolean(False),
        'finger-needed': dbus.Boolean(False),
    }, [])
    device = mockobject.objects[path]
    device.fake_fingers = [str(f) for f in fingers]
    device.fake_empty_is_error = True
    device.fake_claimed = False
    device.fake_verifying = False
    device.fake_round = 0
    device.fake_first_round = 1
    device.fake_scripts = [[('verify-match', True)]]
    device.AddMethods(DEVICE_IFACE, [
        ('ListEnrolledFingers', 's', 'as', _list_enrolled),
        ('Claim', 's', '', _claim),
        ('Release', '', '', _release),
        ('VerifyStart', 's', '', _verify_start),
        ('VerifyStop', '', '', _verify_stop),
    ])
    self.fake_devices.append(dbus.ObjectPath(path))
    return path


@dbus.service.method(MOCK_IFACE, in_signature='oas', out_signature='')
def SetEnrolled(_self, device, fingers):
    mockobject.objects[device].fake_fingers = [str(f) for f in fingers]


@dbus.service.method(MOCK_IFACE, in_signature='ob', out_signature='')
def SetEmptyListAnswer(_self, device, error):
    mockobject.objects[device].fake_empty_is_error = bool(error)


@dbus.service.method(MOCK_IFACE, in_signature='oa(sb)', out_signature='')
def SetVerifyScript(self, device, steps):
    SetVerifyScripts(self, device, [steps])


@dbus.service.method(MOCK_IFACE, in_signature='oaa(sb)', out_signature='')
def SetVerifyScripts(_self, device, rounds):
    if not rounds:
        raise dbus.exceptions.DBusException('at least one script', name='org.freedesktop.DBus.Error.InvalidArgs')
    reader = mockobject.objects[device]
    reader.fake_scripts = [[(str(result), bool(done)) for result, done in steps] for steps in rounds]
    reader.fake_first_round = reader.fake_round + 1


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def Vanish(self):
    self.bus_name.get_bus().release_name(BUS_NAME)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def Reappear(self):
    self.bus_name.get_bus().request_name(BUS_NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def Quit(self):
    bus = self.bus_name.get_bus()

    def leave():
        bus.flush()  # the reply first
        os._exit(0)
    GLib.idle_add(leave)
