#!/usr/bin/env python3
"""Writes the Java 8 platform API of a JDK's ct.sym as a jar of class files,
the library ProGuard resolves the app against (android.jar's part on a
device). The JDK's own modules carry class versions too new for the
shrinker; the stubs' version is set to Java 8's, which their API is.
   platform-jar.py JAVA_HOME OUT_JAR"""
import sys
import zipfile

home, out = sys.argv[1], sys.argv[2]
seen = set()
with zipfile.ZipFile(home + "/lib/ct.sym") as ct, \
        zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as jar:
    for name in ct.namelist():
        parts = name.split("/", 2)
        # <releases>/<module>/<path>.sig, the releases spelt 7, 8, 9, A, B...
        if len(parts) < 3 or "8" not in parts[0] or not name.endswith(".sig"):
            continue
        path = parts[2][: -len(".sig")] + ".class"
        if path in seen or path.endswith("module-info.class"):
            continue
        seen.add(path)
        data = bytearray(ct.read(name))
        data[4:8] = b"\x00\x00\x00\x34"
        jar.writestr(path, bytes(data))
