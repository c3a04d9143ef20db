#!/usr/bin/env python3
"""Prints the classes a VST3 bundle's factory describes, one a line: category, name, vendor and version, tab-separated.

It loads the module as a host does (ModuleEntry, then GetPluginFactory) and reads each class through
IPluginFactory2::getClassInfo2, the call that carries the version string hosts show.
Usage: vst3-classes.py BUNDLE.vst3
"""
import ctypes
import platform
import sys
from pathlib import Path


class ClassInfo2(ctypes.Structure):
    _fields_ = [
        ("cid", ctypes.c_char * 16),
        ("cardinality", ctypes.c_int32),
        ("category", ctypes.c_char * 32),
        ("name", ctypes.c_char * 64),
        ("class_flags", ctypes.c_uint32),
        ("sub_categories", ctypes.c_char * 128),
        ("vendor", ctypes.c_char * 64),
        ("version", ctypes.c_char * 64),
        ("sdk_version", ctypes.c_char * 64),
    ]


def interface_id(*words):
    # Outside Windows the interface ids are laid out as four big-endian 32-bit words.
    return b"".join(w.to_bytes(4, "big") for w in words)


IID_PLUGIN_FACTORY2 = interface_id(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB)


def method(obj, index, restype, *argtypes):
    table = ctypes.cast(obj, ctypes.POINTER(ctypes.POINTER(ctypes.c_void_p))).contents
    return ctypes.CFUNCTYPE(restype, ctypes.c_void_p, *argtypes)(table[index])


def main():
    bundle = Path(sys.argv[1])
    binary = bundle / "Contents" / f"{platform.machine()}-linux" / (bundle.stem + ".so")
    module = ctypes.CDLL(str(binary))
    module.ModuleEntry.restype = ctypes.c_bool
    module.ModuleEntry.argtypes = [ctypes.c_void_p]
    if not module.ModuleEntry(module._handle):
        sys.exit(f"{binary}: ModuleEntry failed")
    module.GetPluginFactory.restype = ctypes.c_void_p
    factory = module.GetPluginFactory()
    if not factory:
        sys.exit(f"{binary}: no factory")
    # FUnknown: queryInterface 0, addRef 1, release 2; IPluginFactory: 3-6; IPluginFactory2: getClassInfo2 7.
    factory2 = ctypes.c_void_p()
    query = method(factory, 0, ctypes.c_int32, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p))
    if query(factory, IID_PLUGIN_FACTORY2, ctypes.byref(factory2)) != 0 or not factory2.value:
        sys.exit(f"{binary}: the factory offers no IPluginFactory2")
    count = method(factory2.value, 4, ctypes.c_int32)(factory2.value)
    info_of = method(factory2.value, 7, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ClassInfo2))
    for index in range(count):
        info = ClassInfo2()
        if info_of(factory2.value, index, ctypes.byref(info)) != 0:
            sys.exit(f"{binary}: getClassInfo2({index}) failed")
        fields = (info.category, info.name, info.vendor, info.version)
        print("\t".join(f.decode("utf-8") for f in fields))
    method(factory2.value, 2, ctypes.c_uint32)(factory2.value)
    method(factory, 2, ctypes.c_uint32)(factory)
    sys.stdout.flush()
    # Leave without unloading: the module's own threads may still be winding down.
    module.ModuleExit()


if __name__ == "__main__":
    main()
