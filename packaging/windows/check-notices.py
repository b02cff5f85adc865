#!/usr/bin/env python3
"""Checks THIRD-PARTY-NOTICES.txt against Qt's own third-party attributions.

    check-notices.py QT_SOURCE NOTICES

QT_SOURCE is the qtbase source the shipped Qt was built from (its
qt_attribution.json files are read); NOTICES is the notices file. Every
attribution of the modules the packages ship (Qt Core, Qt GUI, Qt Widgets,
with the windows platform and style plugins) must either be named in the
notices, with the text of each licence its SPDX expression needs, or be
left out below with the reason it is not in the shipped files. An
attribution that is neither fails the check, so that a new Qt's new parts
are looked at.
"""

import glob
import json
import os
import re
import sys

SHIPPED_MODULES = {"qtcore", "qtgui", "qtwidgets"}

# Each part the shipped files hold: a phrase of the notices that names it.
PARTS = {
    "zlib": "zlib 1.2.13",
    "pcre2": "PCRE2 (University of Cambridge",
    "pcre2-sljit": "its sljit",
    "doubleconversion": "double-conversion",
    "easing": "easing equations",
    "rfc6234": "RFC 6234 SHA code",
    "sha3_keccak": "SHA-3 Keccak code",
    "sha3_endian": "SHA-3's brg_endian.h (Brian Gladman)",
    "tinycbor": "TinyCBOR",
    "md4c": "md4c (Martin Mitas)",
    "harfbuzz-ng": "HarfBuzz (Google",
    "freetype": "FreeType (David Turner",
    "freetype-zlib": "FreeType's gzip support",
    "freetype-bdf": "FreeType's BDF driver",
    "freetype-pcf": "FreeType's PCF driver",
    "grayraster": "anti-aliasing rasterizer of FreeType 2",
    "libpng": "libpng 1.6.39",
    "unicode-character-database": "Unicode Character Database (UCD)",
    "unicode-cldr": "Unicode Common Locale Data",
    "blake2": "BLAKE2 reference code",
    "siphash": "SipHash",
    "md4": "MD4 (Alexander Peslyak)",
    "md5": "MD5 (Colin Plumb)",
    "sha1": "SHA-1 (Dominik Reichl)",
    "smooth-scaling-algorithm": "Smooth Scaling Algorithm of QImage",
    "xserverhelper": "X Server helper of QRegion",
    "aglfn": "Adobe Glyph List For New Fonts",
    "webgradients": "WebGradients",
    "icc-sRGB-color-profile": "sRGB color profile",
}

# Attributions of those modules that the shipped files do not hold.
LEFT_OUT = {
    "extra-cmake-modules": "build system only",
    "kwin": "build system only",
    "android-native-style": "Android only",
    "android-gradle-wrapper": "Android only",
    "forkfd": "Unix only",
    "qeventdispatcher_cf": "macOS only",
    "cocoa-platform-plugin": "macOS only",
    "xcb-xinput": "X11 only",
    "pixman": "ARM NEON only",
    "vera_font": "WebAssembly only",
    "dejayvu": "WebAssembly only",
    "opengl-headers": "OpenGL is off (FEATURE_opengl=OFF)",
    "opengl-es2-headers": "OpenGL is off (FEATURE_opengl=OFF)",
    "libjpeg": "Qt's JPEG support is off (FEATURE_jpeg=OFF)",
}

# Whole families of attributions left out, by how their Id starts (in any
# case): every Vulkan part, the memory allocator and the API's registry.
LEFT_OUT_FAMILIES = {
    "vulkan": "Vulkan is off (FEATURE_vulkan=OFF)",
}

# The heading of the notices' text for each SPDX licence id.
LICENCE_TEXTS = {
    "MIT": "Licence: Expat (MIT)",
    "BSD-3-Clause": "Licence: BSD-3-clause",
    "BSD-2-Clause": "Licence: BSD-2-clause",
    "Zlib": "Licence: Zlib",
    "FTL": "Licence: FTL",
    "Libpng": "Licence: libpng",
    "libpng-2.0": "Licence: libpng",
    "CC0-1.0": "Licence: CC0-1.0",
    "Unicode-DFS-2016": "Licence: Unicode-DFS-2016",
    "MIT-open-group": "Licence: MIT-open-group",
    "Imlib2": "Licence: Imlib2",
    "X11": "Licence: X11",
    "HPND": "Licence: HPND",
    "ICC License": "Licence: ICC",
    "IJG": "Licence: IJG",
    "GPL-2.0": "Licence: GNU General Public License version 2",
    "Apache-2.0": "Licence: Apache-2.0",
    "None": None,  # public domain: nothing to carry
}


def attributions(source):
    for path in glob.glob(os.path.join(source, "**", "qt_attribution.json"), recursive=True):
        with open(path, encoding="utf-8") as f:
            data = json.loads(f.read(), strict=False)
        for item in data if isinstance(data, list) else [data]:
            yield os.path.relpath(path, source), item


def covered(expression, notices):
    """Whether the notices carry what the SPDX expression asks for: every
    licence of an AND, one of an OR."""
    for alternative in re.split(r"\s+OR\s+|\s+or\s+", expression.strip()):
        needed = [part.strip("() ") for part in re.split(r"\s+AND\s+", alternative)]
        if all(part in LICENCE_TEXTS and (LICENCE_TEXTS[part] is None or
                                          LICENCE_TEXTS[part] in notices) for part in needed):
            return True
    return False


def main():
    source, notices_file = sys.argv[1], sys.argv[2]
    with open(notices_file, encoding="utf-8") as f:
        notices = f.read()
    problems, checked = [], 0
    for path, item in attributions(source):
        if item.get("QDocModule") not in SHIPPED_MODULES:
            continue
        ident = item.get("Id", "?")
        if ident in LEFT_OUT or ident.lower().startswith(tuple(LEFT_OUT_FAMILIES)):
            continue
        checked += 1
        if ident not in PARTS:
            problems.append("%s (%s, %s): not in the notices, nor left out with a reason" %
                            (ident, item.get("Name"), path))
            continue
        if PARTS[ident] not in notices:
            problems.append("%s: the notices do not name it (%r)" % (ident, PARTS[ident]))
        if not covered(item.get("LicenseId", "None"), notices):
            problems.append("%s: the notices lack the text of %s" % (ident, item.get("LicenseId")))
    if checked == 0:
        problems.append("no attribution of the shipped modules found in " + source)
    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print("The notices cover the %d third-party parts of Qt's shipped modules." % checked)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
