#!/usr/bin/env python3
"""Writes the camera library's linker version script from the export lists, for the GN build (CMake writes the
same script in src/CMakeLists.txt): every listed name global, C++ names by their demangled signature, the rest
local.

    make_version_script.py OUTPUT LIST.syms ...
"""
import sys


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    c_names, cxx_names = [], []
    for path in argv[2:]:
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                name = line.strip()
                if not name or name.startswith("#"):
                    continue
                (cxx_names if "(" in name else c_names).append(name)
    script = ["{", "  global:"]
    script += ["    %s;" % name for name in c_names]
    if cxx_names:
        script.append('    extern "C++" {')
        script += ['        "%s";' % name for name in cxx_names]
        script.append("    };")
    script += ["  local: *;", "};", ""]
    with open(argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(script))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
