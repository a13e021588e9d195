#!/usr/bin/python3
"""Prints role and name of every accessible object of the running
application named by argv[1], one per line, as a screen reader sees them."""
import sys
import time

import pyatspi


def find_app(name):
    for _ in range(50):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(node, depth=0):
    try:
        yield depth, node.getRoleName(), node.name
        for child in node:
            if child is not None:
                yield from walk(child, depth + 1)
    except Exception:
        return


app = find_app(sys.argv[1])
if app is None:
    print("application not found", file=sys.stderr)
    sys.exit(1)
for depth, role, name in walk(app):
    print(f"{role}|{name}")
