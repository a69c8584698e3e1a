"""Reads the desktop's accessibility tree (AT-SPI) of the program started with the arguments
and checks what screen readers are told: every window and control named, with a role fitting
what it is; the log a text area named "Log"; the gauge a progress bar with its value; the
browser's list a table whose rows are called by the entries' names."""

import subprocess
import sys
import time

import pyatspi

# The controls of the three windows: (window role, window name) -> {(role, name), ...}
EXPECTED = {
    ("frame", "Tamwick v2.0"): {
        ("text", "Log"),
        ("push button", "Extract"),
        ("push button", "Exit"),
        ("push button", "Extract to\u2026"),
        ("push button", "Open folder"),
        ("push button", "Browse\u2026"),
    },
    ("dialog", "Extracting files"): {
        ("label", "Extracting"),
        ("panel", "Progress"),
        ("progress bar", "Progress"),
        ("push button", "Stop"),
    },
    ("dialog", "Overwrite Warning"): {
        ("label", "This file already exists in the target folder."),
        ("label", "Do you want to replace the existing file?"),
        ("push button", "Yes"),
        ("push button", "Yes to All"),
        ("push button", "No"),
        ("push button", "No to All"),
        ("push button", "Cancel"),
    },
}
# The browser on the archive the program writes (accessible_windows.cpp): a window of its own,
# whatever role the toolkit gives it.
BROWSER = "Sample.rwd - Tamwick"
BROWSER_CONTROLS = {
    ("text", "Filter"),
    ("tree", "Folders"),
    ("table", "Entries"),
    ("label", "About the preview"),
    ("text", "Preview"),
    ("image", "Picture"),
    ("push button", "Extract selected\u2026"),
    ("push button", "Extract all\u2026"),
    ("push button", "Test"),
    ("push button", "Repack\u2026"),
    ("label", "Status"),
}
# The rows of its top folder: the folder first, then the files in the archive's order.
BROWSER_ROWS = ["maps", "readme.txt", "z\u00fc.bin"]
# Parts of Qt's own widgets that belong to a control rather than the layout (the log's scroll
# bars and its viewport) are not controls of their own; nor are the items of a tree or a table.
INNER_ROLES = {"scroll bar", "filler"}
ITEM_HOLDERS = {"tree", "table"}


def find_application(pid, limit_s=20):
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid and app.childCount >= 4:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def controls_of(node, found):
    for child in node:
        if child is None:
            continue
        role = child.getRoleName()
        if role not in INNER_ROLES:
            found.append(child)
        if role not in ITEM_HOLDERS:
            controls_of(child, found)


def check_controls(name, window, wanted, failures):
    controls = []
    controls_of(window, controls)
    seen = {(c.getRoleName(), c.name) for c in controls}
    for missing in sorted(wanted - seen):
        failures.append(f"{name}: no {missing[0]} named {missing[1]!r}; it has {sorted(seen)}")
    for control in controls:
        if not control.name:
            failures.append(f"{name}: a {control.getRoleName()} without a name")
    return controls


def check_rows(controls, failures):
    tables = [c for c in controls if c.getRoleName() == "table" and c.name == "Entries"]
    if not tables:
        return
    table = tables[0].queryTable()
    rows = [table.getAccessibleAt(row, 0).name for row in range(table.nRows)]
    if rows != BROWSER_ROWS:
        failures.append(f"the browser's rows are called {rows}, not {BROWSER_ROWS}")


def check_tree(app):
    failures = []
    windows = {(w.getRoleName(), w.name): w for w in app}
    for (role, name), wanted in EXPECTED.items():
        window = windows.get((role, name))
        if window is None:
            failures.append(f"no {role} named {name!r}; the windows are {sorted(windows)}")
            continue
        controls = check_controls(name, window, wanted, failures)
        for control in controls:
            if control.getRoleName() == "progress bar":
                value = control.queryValue()
                shown = (value.minimumValue, value.currentValue, value.maximumValue)
                if shown != (0, 3, 8):
                    failures.append(f"the gauge tells {shown}, not (0, 3, 8)")
    browsers = [w for w in app if w.name == BROWSER]
    if not browsers:
        failures.append(f"no window named {BROWSER!r}; the windows are {sorted(windows)}")
    else:
        controls = check_controls(BROWSER, browsers[0], BROWSER_CONTROLS, failures)
        check_rows(controls, failures)
    return failures


def main():
    program = subprocess.Popen(sys.argv[1:])
    failures = []
    try:
        app = find_application(program.pid)
        if app is None:
            print("the program did not appear in the accessibility tree", file=sys.stderr)
            return 1
        # The application shows in the tree before every window has told the bus of its
        # controls and rows; on a loaded machine that takes a while. Read the tree until it is
        # whole, or until the limit, and report what was still missing then.
        end = time.monotonic() + 20
        while True:
            try:
                failures = check_tree(app)
            except Exception as error:
                failures = [f"the tree could not be read: {error}"]
            if not failures or time.monotonic() >= end:
                break
            time.sleep(0.2)
    finally:
        program.terminate()
        program.wait()
    for failure in failures:
        print(failure, file=sys.stderr)
    if not failures:
        print("every window and control named, with its role; the gauge tells 3 of 8; the "
              "browser's rows are called by the entries' names")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
