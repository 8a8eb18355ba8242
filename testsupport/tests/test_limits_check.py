#!/usr/bin/env python3
"""Every test ctest lists has a time limit and the common environment.

Usage: test_limits_check.py <ctest> <build folder> <VAR=value>...
Reads ctest's own listing (--show-only=json-v1), so what is checked is what ctest will run with.
"""
import json
import subprocess
import sys


def main():
    ctest, build, expected = sys.argv[1], sys.argv[2], sys.argv[3:]
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL, check=True, timeout=240).stdout
    tests = json.loads(listing)["tests"]
    if not tests:
        print("ctest lists no tests")
        return 1
    faults = []
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        timeout = properties.get("TIMEOUT")
        if not timeout or float(timeout) <= 0:
            faults.append(f"{test['name']}: no time limit")
        environment = properties.get("ENVIRONMENT", [])
        missing = [entry for entry in expected if entry not in environment]
        if missing:
            faults.append(f"{test['name']}: environment lacks {', '.join(missing)}")
    for fault in faults[:50]:
        print(fault)
    if faults:
        print(f"{len(faults)} faults in {len(tests)} tests")
        return 1
    print(f"{len(tests)} tests, each with a time limit and the environment")
    return 0


if __name__ == "__main__":
    sys.exit(main())
