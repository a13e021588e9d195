#!/usr/bin/python3
"""Prints role and name of every accessible object of the running
application named by argv[1], one per line, as a screen reader sees them.
With --extents each object on screen also carries x|y|width|height,
relative to the application's first window, or with --screen to the screen.
With --details each line is role|name|description|labelled by, the last
the names of the objects its labelled-by relation points to, joined by "+",
and for an edit box its text after one more "|".
With --focus only the object that has the keyboard focus is printed."""
import sys
import time

import pyatspi


def find_app(name):
    # Under the GTK platform theme GTK registers an empty application of the
    # same name beside Qt's: the one with windows is the program.
    for _ in range(50):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.name == name and app.childCount > 0:
                    return app
            except Exception:
                continue
        time.sleep(0.2)
    return None


def walk(node, depth=0):
    try:
        yield depth, node
        for child in node:
            if child is not None:
                yield from walk(child, depth + 1)
    except Exception:
        return


def labelled_by(node):
    names = []
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    names.append(relation.getTarget(i).name)
    except Exception:
        pass
    return "+".join(names)


def focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def extents(node):
    try:
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            return None
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height
    except Exception:
        return None


app = find_app(sys.argv[1])
if app is None:
    print("application not found", file=sys.stderr)
    sys.exit(1)
with_extents = "--extents" in sys.argv[2:]
with_details = "--details" in sys.argv[2:]
only_focus = "--focus" in sys.argv[2:]
origin = (0, 0) if "--screen" in sys.argv[2:] else None
with_extents = with_extents or origin is not None
for depth, node in walk(app):
    line = f"{node.getRoleName()}|{node.name}"
    if with_details:
        line += f"|{node.description}|{labelled_by(node)}"
        if node.getRoleName() == "text":
            line += f"|{text_of(node)}"
    if with_extents:
        box = extents(node)
        if box is not None and depth > 0:
            if origin is None:
                origin = box[:2]
            line += f"|{box[0] - origin[0]}|{box[1] - origin[1]}|{box[2]}|{box[3]}"
    if only_focus and not focused(node):
        continue
    print(line)
