#!/usr/bin/python3
"""What a screen reader asks of the running window and hears from it,
through AT-SPI as Orca does. Prints "ok   what" or "FAIL what: why" per
check and exits 1 when one failed.

  screen_reader.py pieces TEXT   the amount box holds TEXT (waited for);
                                 every boundary at every offset, the end
                                 included, is answered (none hangs), in
                                 pieces of the text itself; exit 2 when
                                 the window stopped answering
  screen_reader.py list          Tab from the amount box to the currency
                                 list, then Down, Down, Up: the list is read
                                 with its item on focus, and each change
                                 comes as Orca takes it
  screen_reader.py menus ROUNDED LANGUAGE
                                 the copy-rounded item is a check box,
                                 checked when ROUNDED is "checked"; the
                                 language items radio buttons, the one named
                                 LANGUAGE checked; every item found in its menu
"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

failed = False
hung = False


def check(what, good, why=""):
    global failed
    if good:
        print(f"ok   {what}")
    else:
        failed = True
        print(f"FAIL {what}: {why}")


def find_app(name):
    for _ in range(300):
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == name and app.childCount > 0:
                    return app
        except Exception:
            pass
        time.sleep(0.2)
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def first(app, role, name=None):
    for node in walk(app):
        if node.getRoleName() == role and (name is None or node.name == name):
            return node
    return None


def labelled_by(node):
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return "+".join(names)


BOUNDARIES = {
    "character": pyatspi.TEXT_BOUNDARY_CHAR,
    "word start": pyatspi.TEXT_BOUNDARY_WORD_START,
    "word end": pyatspi.TEXT_BOUNDARY_WORD_END,
    "sentence start": pyatspi.TEXT_BOUNDARY_SENTENCE_START,
    "sentence end": pyatspi.TEXT_BOUNDARY_SENTENCE_END,
    "line start": pyatspi.TEXT_BOUNDARY_LINE_START,
    "line end": pyatspi.TEXT_BOUNDARY_LINE_END,
}

# What a reader at the end of the text hears for the word there.
LAST_WORD = {"": "", "1": "1", "100": "100", "-1.5e3": "1.5e3", "  12,5 ": "12,5 ", "abc def": "def"}


def pieces(app, text):
    edit = first(app, "text")
    box = edit.queryText() if edit else None
    deadline = time.time() + 60
    while box and box.getText(0, -1) != text and time.time() < deadline:
        time.sleep(0.1)
    shown = box.getText(0, -1) if box else None
    check(f"{text!r}: the amount box holds it", shown == text, repr(shown))
    if shown != text:
        return
    # A hung window answers nothing: each call gives up after ten seconds,
    # a guard against a hang that a loaded machine never reaches (an answer
    # takes milliseconds).
    Atspi.set_timeout(10000, 10000)
    n = len(text)
    bad = []
    for offset in range(n + 1):
        for kind, boundary in BOUNDARIES.items():
            for ask in ("getTextAtOffset", "getTextBeforeOffset", "getTextAfterOffset"):
                where = f"{ask}({offset}, {kind})"
                try:
                    piece, start, end = getattr(box, ask)(offset, boundary)
                except Exception as error:
                    # A window that did not answer in time is hung: asking on is in vain.
                    check(f"{text!r}: every piece at, before and after every offset answered", False,
                          f"{where}: no answer ({error})")
                    global hung
                    hung = True
                    return
                if not (0 <= start <= end <= n) or piece != text[start:end]:
                    bad.append(f"{where}: {piece!r} at {start}..{end}")
                elif ask == "getTextAtOffset" and n and not (start <= offset <= end):
                    bad.append(f"{where}: {start}..{end} misses the offset")
                elif ask == "getTextAtOffset" and n and kind != "character" and not piece:
                    bad.append(f"{where}: nothing")
    check(f"{text!r}: every piece at, before and after every offset answered", not bad, "; ".join(bad[:4]))
    word = box.getTextAtOffset(n, pyatspi.TEXT_BOUNDARY_WORD_START)
    check(f"{text!r}: the word at the end", word[0] == LAST_WORD.get(text, word[0]), repr(word))
    line = box.getTextAtOffset(n, pyatspi.TEXT_BOUNDARY_LINE_START)
    check(f"{text!r}: the line at the end is the text", tuple(line) == (text, 0, n), repr(line))
    char = box.getTextAtOffset(n, pyatspi.TEXT_BOUNDARY_CHAR)
    check(f"{text!r}: no character at the end", tuple(char) == ("", n, n), repr(char))
    if n:
        before = box.getTextBeforeOffset(n, pyatspi.TEXT_BOUNDARY_CHAR)
        check(f"{text!r}: the last character before the end", tuple(before) == (text[-1], n - 1, n), repr(before))


def on_list(source):
    try:
        return source.getRoleName() == "combo box"
    except Exception:
        return False


def list_events(app):
    heard = []

    def note(event):
        # Only what the event carries: a call back into the window from here
        # would hold up the events behind this one.
        if on_list(event.source):
            heard.append({"type": event.type, "data": event.any_data, "start": event.detail1})

    # Orca's own subscriptions, value changes among them: Qt tells a list's
    # new name and selection only to a reader that listens for those.
    kinds = ("focus:", "object:property-change:accessible-name", "object:selection-changed",
             "object:text-changed:insert", "object:value-changed")
    for kind in kinds:
        pyatspi.Registry.registerEventListener(note, kind)

    def wait_for(predicate, seconds=20):
        deadline = time.time() + seconds
        context = GLib.MainContext.default()
        while time.time() < deadline:
            while context.pending():
                context.iteration(False)
            if predicate():
                return True
            time.sleep(0.05)
        return False

    def came(kind, **fields):
        return lambda: any(e["type"].startswith(kind) and all(e.get(k) == v for k, v in fields.items())
                           for e in heard)

    def shown():
        # The list's text and its selection, where Orca looks for its value.
        try:
            text = currency.queryText()
            return text.getText(0, -1), tuple(text.getSelection(0)) if text.getNSelections() else None
        except Exception as error:
            return None, str(error)

    currency = first(app, "combo box")
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"])
    check("Tab: the list has the focus", wait_for(came("focus:")))
    value = shown()
    check("on focus the list reads its item", value[0] == "Euro", repr(value))
    label = labelled_by(currency) if currency else ""
    check("on focus the list reads what it is", label == "Currency of the amount", repr(label))
    for key, code in (("Down", "ATS"), ("Down", "BEF"), ("Up", "ATS")):
        del heard[:]
        subprocess.run(["xdotool", "key", "--clearmodifiers", key])
        check(f"{key} to {code}: its name changes", wait_for(came("object:property-change:accessible-name", data=code)))
        check(f"{key} to {code}: its selection changes", wait_for(came("object:selection-changed")))
        # What Orca speaks for a list: text arriving already selected.
        arrived = wait_for(came("object:text-changed:insert", data=code, start=0))
        check(f"{key} to {code}: announced as its new text", arrived,
              repr([e for e in heard if e["type"].startswith("object:text")]))
        value = shown()
        check(f"{key} to {code}: the new text all selected", value == (code, (0, len(code))), repr(value))


def menus(app, rounded, language):
    rounded_item = [n for n in walk(app) if n.name == "Copy rounded value"]
    role = rounded_item[0].getRoleName() if rounded_item else None
    check("copy-rounded item is a check box", role == "check box", repr(role))
    if rounded_item:
        checked = rounded_item[0].getState().contains(pyatspi.STATE_CHECKED)
        check(f"copy-rounded item {rounded}", checked == (rounded == "checked"), f"checked: {checked}")
    for name in ("Deutsch", "English", "Français", "Nederlands"):
        item = [n for n in walk(app) if n.name == name and n.parent and n.parent.getRoleName() == "popup menu"]
        role = item[0].getRoleName() if item else None
        check(f"{name} is a radio item", role == "radio button", repr(role))
        if item:
            checked = item[0].getState().contains(pyatspi.STATE_CHECKED)
            check(f"{name} checked only if chosen", checked == (name == language), f"checked: {checked}")
    # A reader drops an item its menu does not find at its place.
    lost = []
    for node in walk(app):
        if node.getRoleName() in ("menu item", "check box", "radio button", "separator") and \
           node.parent is not None and node.parent.getRoleName() in ("popup menu", "menu bar"):
            index = node.getIndexInParent()
            if index < 0 or node.parent.getChildAtIndex(index) != node:
                lost.append(f"{node.getRoleName()} {node.name!r} at {index}")
    check("every menu item at its place in its menu", not lost, "; ".join(lost))


app = find_app("ambimint")
if app is None:
    print("FAIL the window is not on the accessibility bus")
    sys.exit(1)
mode = sys.argv[1]
if mode == "pieces":
    pieces(app, sys.argv[2])
elif mode == "list":
    list_events(app)
elif mode == "menus":
    menus(app, sys.argv[2], sys.argv[3])
sys.exit(2 if hung else 1 if failed else 0)
