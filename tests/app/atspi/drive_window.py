#!/usr/bin/python3
"""Works the real tavoline window from outside, the way a screen reader or other assistive
technology does: through the AT-SPI accessibility bus only.

Runs inside a private session (see run-atspi-test): starts the program, finds its window and
controls by accessible name and role, edits fields through EditableText, turns the mode radios on
and presses buttons through their actions, answers the file chooser, the refusal box and the folder
chooser, reads states and texts back, checks the files written, opens the About box from the
context menu with the keyboard, and closes the window with Escape. Asks of the Open button reach a
stand-in file manager on the private session bus.

Usage: drive_window.py PROGRAM WORKDIR        (exit status 0 when every check held)
"""
import os
import struct
import subprocess
import sys
import time
import traceback
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

TITLE = "Tavoline (Build Sep 18 2008)"
# Bounds for conditions; generous because other tests may share the machine.
START_TIMEOUT = 40.0
TIMEOUT = 15.0
POLL = 0.1


class CheckFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CheckFailed(message)


def wait_for(description, probe, timeout=TIMEOUT, seen=None):
    """Polls probe every POLL seconds until it returns something true, at most timeout seconds.

    Objects of the other process may go away between two calls; such errors count as "not yet".
    Returns probe's value. On time-out the message ends with what seen() returns then."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        # Lets the client library take in the events that keep its view of the program current.
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        try:
            value = probe()
            if value:
                return value
        except (GLib.Error, LookupError, RuntimeError) as error:
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            if seen is not None:
                try:
                    detail += f"; seen: {seen()}"
                except (GLib.Error, LookupError, RuntimeError) as error:
                    detail += f"; nothing to see: {error}"
            raise CheckFailed(f"timed out after {timeout:.0f} s waiting for {description}{detail}")
        time.sleep(POLL)


def write_png(path, width, height, pixel):
    """A small RGB PNG written with the standard library; pixel(x, y) gives (r, g, b)."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows)))
        out.write(chunk(b"IEND", b""))


# --- the accessibility tree --------------------------------------------------------------------

def fresh(obj):
    # Nothing cached: every read asks the program, so states and texts are current.
    obj.clear_cache()
    return obj


def children(obj):
    fresh(obj)
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield child


def descendants(obj):
    for child in children(obj):
        yield child
        yield from descendants(child)


def find_all(root, name, role):
    return [o for o in descendants(root) if o.getRole() == role and o.name == name]


def find_one(root, name, role, description=None):
    found = [o for o in find_all(root, name, role) if description is None or o.description == description]
    return found[0] if len(found) == 1 else None


def has_state(obj, state):
    return fresh(obj).getState().contains(state)


def states(obj):
    return " ".join(pyatspi.stateToString(s) for s in fresh(obj).getState().getStates())


def text_of(obj):
    """The text a reader would speak: the Text interface where offered, else the name."""
    fresh(obj)
    try:
        text = obj.queryText()
    except NotImplementedError:
        return obj.name
    return text.getText(0, -1)


def do_action(obj, *names):
    """Runs the first of the named actions the object offers; False when it offers none of them."""
    action = fresh(obj).queryAction()
    offered = [action.getName(i) for i in range(action.nActions)]
    for name in names:
        if name in offered:
            return action.doAction(offered.index(name))
    return False


def press(obj):
    return do_action(obj, "Press", "press")


def toggle(obj):
    return do_action(obj, "Toggle", "toggle")


def set_text(field, text):
    return fresh(field).queryEditableText().setTextContents(text)


# X key symbols for keyboard_event.
KEY_ESCAPE = 0xFF1B
KEY_MENU = 0xFF67
KEY_UP = 0xFF52
KEY_DOWN = 0xFF54
KEY_RIGHT = 0xFF53
KEY_LEFT = 0xFF51
KEY_RETURN = 0xFF0D


def key(keysym):
    """Presses and releases a key on the display; it reaches the window that has the focus."""
    check(Atspi.generate_keyboard_event(keysym, None, Atspi.KeySynthType.SYM), f"key {keysym:#x} could not be sent")


def focus_on(window, anchor, control):
    """Gives control the keyboard focus in an active window, so keys sent to the display reach it.

    The display has no window manager to hand the focus back to a window when a box over it
    closes, so the window is first clicked on anchor (a field that takes the focus and does
    nothing else), as a user would; the click also leaves the pointer over the window."""
    x, y, width, height = fresh(anchor).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for attempt in range(3):
        check(Atspi.generate_mouse_event(x + width // 2, y + height // 2, "b1c"), "the click could not be sent")
        try:
            wait_for(f"{anchor.name!r} focused by the click",
                     lambda: has_state(anchor, pyatspi.STATE_FOCUSED) and has_state(window, pyatspi.STATE_ACTIVE),
                     timeout=TIMEOUT / 3, seen=lambda: f"{states(anchor)}, window {states(window)}")
            break
        except CheckFailed:
            if attempt == 2:
                raise
    check(fresh(control).queryComponent().grabFocus(), f"{control.name!r} would not take the focus")
    wait_for(f"{control.name!r} focused",
             lambda: has_state(control, pyatspi.STATE_FOCUSED) and has_state(window, pyatspi.STATE_ACTIVE),
             seen=lambda: f"{states(control)}, window {states(window)}")


def choose_in_folder_tree(tree, path_field, folder):
    """Walks a folder tree to folder with the keyboard, as its users do: Left closes the current
    folder or goes to its parent until the current folder lies on the way to folder; then Right
    opens the current folder, Up and Down move to the next part of the path. path_field shows the
    current folder. The tree must have the focus in the active window."""

    def cells():
        return [o for o in descendants(tree) if o.getRole() == pyatspi.ROLE_TABLE_CELL]

    def top(cell):
        return fresh(cell).queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y

    def on_the_way(path):
        return path == "/" or (folder + "/").startswith(path.rstrip("/") + "/")

    # The chooser may open on a folder elsewhere (the home folder): up to the nearest folder on the way.
    for _ in range(100):
        current = text_of(path_field)
        if not current or on_the_way(current):
            break
        key(KEY_LEFT)
        try:
            wait_for("the folder tree to move up", lambda: text_of(path_field) != current, timeout=1.0)
        except CheckFailed:
            pass  # the first Left only closed the folder
    current = text_of(path_field)
    reached = len(current.strip("/").split("/")) if current and current != "/" else 0

    parts = folder.strip("/").split("/")
    for depth, part in enumerate(parts):
        if depth < reached:
            continue
        wanted = "/" + "/".join(parts[: depth + 1])
        key(KEY_RIGHT)
        # Listings load in the background and may still be sorted, so every step looks again
        # whether the wanted row is above or below the current one.
        for _ in range(500):
            current = text_of(path_field)
            if current == wanted:
                break
            target = wait_for(f"{part!r} listed in the folder tree", lambda: next(
                (c for c in cells() if c.name == part), None))
            focused = wait_for("the current row of the folder tree", lambda: next(
                (c for c in cells() if has_state(c, pyatspi.STATE_FOCUSED)), None))
            key(KEY_DOWN if top(target) > top(focused) else KEY_UP)
            wait_for("the folder tree to move", lambda: text_of(path_field) != current,
                     seen=lambda: text_of(path_field))
        check(text_of(path_field) == wanted, f"the folder tree did not reach {wanted}")


def top_windows(app):
    return [w for w in children(app) if w.getRole() in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT,
                                                         pyatspi.ROLE_FILE_CHOOSER, pyatspi.ROLE_FRAME,
                                                         pyatspi.ROLE_WINDOW)]


def showing_window(app, name=None, exclude=None):
    """A shown top-level window of the program (not exclude), by name when given."""
    for window in top_windows(app):
        if exclude is not None and window.name == exclude:
            continue
        if (name is None or window.name == name) and has_state(window, pyatspi.STATE_SHOWING):
            return window
    return None


# --- the test ----------------------------------------------------------------------------------

class Session:
    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.processes = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, **kwargs)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def start_file_manager(self):
        self.file_manager_log = os.path.join(self.work, "file-manager.log")
        ready = os.path.join(self.work, "file-manager.ready")
        here = os.path.dirname(os.path.abspath(__file__))
        self.start([sys.executable, os.path.join(here, "fake_file_manager.py"), self.file_manager_log, ready])
        wait_for("the stand-in file manager on the session bus", lambda: os.path.exists(ready))

    def file_manager_calls(self):
        if not os.path.exists(self.file_manager_log):
            return []
        with open(self.file_manager_log, encoding="utf-8") as log:
            return log.read().splitlines()

    def start_program(self):
        env = dict(os.environ)
        env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C.UTF-8")
        # No desktop's theme or native dialogs: the program's own Qt file chooser is driven.
        for name in ("QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "WAYLAND_DISPLAY",
                     "QT_ACCESSIBILITY", "NO_AT_BRIDGE"):
            env.pop(name, None)
        if os.geteuid() == 0:
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        self.app_process = self.start([self.program], env=env, cwd=self.work)

    def find_application(self):
        desktop = pyatspi.Registry.getDesktop(0)

        def probe():
            check(self.app_process.poll() is None,
                  f"tavoline exited early with status {self.app_process.returncode}")
            for app in children(desktop):
                if app.get_process_id() == self.app_process.pid:
                    return app
            return None

        app = wait_for("tavoline on the accessibility bus", probe, START_TIMEOUT)
        # Every read goes to the program rather than a cache that events may not have reached yet.
        app.set_cache_mask(Atspi.Cache.NONE)
        return app


def run(session):
    picture = os.path.join(session.work, "pic.png")
    write_png(picture, 3, 2, lambda x, y: (0, 0, 0) if (x, y) == (0, 0) else (255, 255, 255))

    session.start_file_manager()
    session.start_program()
    app = session.find_application()
    check(app.name == "Tavoline", f"application name is {app.name!r}")

    dialog = wait_for("the main window to show", lambda: showing_window(app, TITLE), START_TIMEOUT)
    check(dialog.getRole() == pyatspi.ROLE_DIALOG, f"main window role is {dialog.getRoleName()}")

    def control(name, role, description=None):
        return wait_for(f"the control {name!r}", lambda: find_one(dialog, name, role, description))

    fill = control("填充字符", pyatspi.ROLE_TEXT)
    font_size = control("字体大小", pyatspi.ROLE_TEXT)
    picture_field = control("图片路径:", pyatspi.ROLE_TEXT, "转换单个文件")
    choose = control("...", pyatspi.ROLE_PUSH_BUTTON, "转换单个文件: 图片路径")
    convert = control("转换(F)", pyatspi.ROLE_PUSH_BUTTON)
    html = control("生成HTML", pyatspi.ROLE_RADIO_BUTTON)
    table = control("生成HTML（表格样式）", pyatspi.ROLE_RADIO_BUTTON)
    txt = control("生成TXT", pyatspi.ROLE_RADIO_BUTTON)
    status_bar = wait_for("the status bar", lambda: next(
        (o for o in descendants(dialog) if o.getRole() == pyatspi.ROLE_STATUS_BAR), None))
    status = wait_for("the status text", lambda: next(
        (o for o in children(status_bar) if o.getRole() == pyatspi.ROLE_LABEL), None))
    open_button = control("打开", pyatspi.ROLE_PUSH_BUTTON)

    def status_is(expected):
        wait_for(f"status {expected!r}", lambda: text_of(status) == expected, seen=lambda: repr(text_of(status)))

    def converted():
        """Convert runs on a worker while the window's controls are disabled; waits for its end."""
        wait_for("the controls enabled again after 转换(F)",
                 lambda: has_state(convert, pyatspi.STATE_SENSITIVE) and has_state(choose, pyatspi.STATE_SENSITIVE),
                 seen=lambda: states(convert))

    # Initial state as a reader finds it.
    status_is("就绪!")
    check(text_of(fill) == "0", f"fill starts as {text_of(fill)!r}")
    check(text_of(font_size) == "10", f"font size starts as {text_of(font_size)!r}")
    check(has_state(html, pyatspi.STATE_CHECKED), "生成HTML is not checked at start")
    check(has_state(picture_field, pyatspi.STATE_READ_ONLY), "the picture path field is not read-only")
    check(not has_state(fill, pyatspi.STATE_READ_ONLY), "the fill field is read-only")
    check(not has_state(open_button, pyatspi.STATE_SHOWING), "the Open button shows at start")

    # Convert with no picture.
    check(press(convert), "转换(F) offers no press action")
    status_is("请先选择图片!")

    # The mode radios switch fill and font size off and on.
    def enabled(field):
        return has_state(field, pyatspi.STATE_ENABLED) and has_state(field, pyatspi.STATE_SENSITIVE)

    check(enabled(fill) and enabled(font_size), "fill or font size disabled in the first mode")
    check(toggle(txt), "生成TXT offers no toggle action")
    wait_for("生成TXT checked", lambda: has_state(txt, pyatspi.STATE_CHECKED))
    wait_for("fill and font size disabled in the text mode", lambda: not enabled(fill) and not enabled(font_size))
    check(not has_state(html, pyatspi.STATE_CHECKED), "生成HTML still checked after 生成TXT")
    check(toggle(table), "生成HTML（表格样式） offers no toggle action")
    wait_for("生成HTML（表格样式） checked", lambda: has_state(table, pyatspi.STATE_CHECKED))
    check(not enabled(fill) and not enabled(font_size), "fill or font size enabled in the table mode")
    check(toggle(html), "生成HTML offers no toggle action")
    wait_for("fill and font size enabled again", lambda: enabled(fill) and enabled(font_size))

    # Edit both fields through EditableText.
    check(set_text(fill, "中"), "the fill field refused its new text")
    check(set_text(font_size, "14"), "the font size field refused its new text")
    wait_for("the fields to read back", lambda: text_of(fill) == "中" and text_of(font_size) == "14")

    # Choose the picture through the program's file chooser.
    check(press(choose), "the picture's ... button offers no press action")
    chooser = wait_for("the file chooser", lambda: showing_window(app, exclude=TITLE))
    file_name = wait_for("the chooser's file name field", lambda: next(
        (o for o in descendants(chooser)
         if o.getRole() == pyatspi.ROLE_TEXT and o.name == "File name:" and has_state(o, pyatspi.STATE_EDITABLE)),
        None))
    check(set_text(file_name, picture), "the chooser's file name field refused the path")
    accept = wait_for("the chooser's Open button to be enabled", lambda: next(
        (o for o in find_all(chooser, "Open", pyatspi.ROLE_PUSH_BUTTON) if has_state(o, pyatspi.STATE_ENABLED)),
        None))
    check(press(accept), "the chooser's Open button offers no press action")
    wait_for("the chooser to close", lambda: showing_window(app, exclude=TITLE) is None)
    wait_for("the picture path", lambda: text_of(picture_field) == picture)
    wait_for("the information line", lambda: find_one(dialog, "大小: 3 * 2, 格式: image/png", pyatspi.ROLE_LABEL))

    # Convert in the coloured-character mode.
    html_output = picture + ".html"
    check(press(convert), "转换(F) offers no press action")
    status_is("pic.png 转换完成!")
    converted()
    check(os.path.isfile(html_output), f"{html_output} was not written")
    with open(html_output, "rb") as out:
        content = out.read()
    check(content.startswith(b'<font style="line-height:100%;font-size:14px;">'),
          f"unexpected start of the HTML output: {content[:60]!r}")
    check('<Font Color = "#000000">中</Font>'.encode() in content, "the fill character is missing from the output")
    wait_for("the Open button to show", lambda: has_state(open_button, pyatspi.STATE_SHOWING))

    # Open asks the file manager to show the file.
    check(press(open_button), "打开 offers no press action")
    expected_call = "ShowItems file://" + html_output
    wait_for("the file manager to be asked for the output",
             lambda: session.file_manager_calls() == [expected_call])

    # A font size that is no number is refused by a message box; it is read and answered on the bus.
    check(set_text(font_size, "abc"), "the font size field refused its new text")
    check(press(convert), "转换(F) offers no press action")
    box = wait_for("the refusal box", lambda: showing_window(app, exclude=TITLE))
    check(box.name == "tavoline", f"refusal box caption is {box.name!r}")
    wait_for("the refusal text", lambda: any(o.name == "Please enter a positive integer."
                                             for o in descendants(box) if o.getRole() == pyatspi.ROLE_LABEL))
    ok = wait_for("the box's OK button", lambda: find_one(box, "OK", pyatspi.ROLE_PUSH_BUTTON))
    check(press(ok), "the box's OK button offers no press action")
    wait_for("the refusal box to close", lambda: showing_window(app, exclude=TITLE) is None)
    # The command carries on with the members as loaded; the field has the focus again after it.
    converted()
    wait_for("the refused field focused", lambda: has_state(font_size, pyatspi.STATE_FOCUSED))
    check(set_text(font_size, "14"), "the font size field refused its new text")

    # The text mode writes the brightness ramp next to the picture.
    check(toggle(txt), "生成TXT offers no toggle action")
    wait_for("生成TXT checked", lambda: has_state(txt, pyatspi.STATE_CHECKED))
    txt_output = picture + ".txt"
    check(press(convert), "转换(F) offers no press action")
    wait_for(f"{txt_output} to be written", lambda: os.path.isfile(txt_output) and os.path.getsize(txt_output) > 0)
    status_is("pic.png 转换完成!")
    converted()

    # A batch over a folder chosen in the folder tree; the output goes next to the pictures.
    pictures = os.path.join(session.work, "pictures")
    os.mkdir(pictures)
    for name in ("a.png", "b.png"):
        write_png(os.path.join(pictures, name), 2, 2, lambda x, y: (x * 255, y * 255, 128))
    source = control("图片路径:", pyatspi.ROLE_TEXT, "转换多个文件")
    output = control("批量转换时输出到文件夹:", pyatspi.ROLE_TEXT)
    check(press(control("...", pyatspi.ROLE_PUSH_BUTTON, "转换多个文件: 图片路径")),
          "the batch group's ... button offers no press action")
    folders = wait_for("the folder chooser", lambda: showing_window(app, "路径选择"))
    folder_path = wait_for("the folder chooser's path", lambda: find_one(folders, "请选择待转换的目录", pyatspi.ROLE_TEXT))
    tree = wait_for("the folder tree", lambda: next((o for o in descendants(folders) if o.getRole() == pyatspi.ROLE_TREE),
                                                    None))
    wait_for("the folder tree focused", lambda: has_state(tree, pyatspi.STATE_FOCUSED)
             and has_state(folders, pyatspi.STATE_ACTIVE), seen=lambda: f"{states(tree)}, window {states(folders)}")
    choose_in_folder_tree(tree, folder_path, pictures)
    check(press(wait_for("the folder chooser's OK", lambda: find_one(folders, "OK", pyatspi.ROLE_PUSH_BUTTON))),
          "the folder chooser's OK offers no press action")
    wait_for("the folder chooser to close", lambda: showing_window(app, exclude=TITLE) is None)
    wait_for("both folder fields", lambda: text_of(source) == pictures and text_of(output) == pictures,
             seen=lambda: f"{text_of(source)!r}, {text_of(output)!r}")
    check(press(control("转换(D)", pyatspi.ROLE_PUSH_BUTTON)), "转换(D) offers no press action")
    status_is("批量转换完毕!")
    for name in ("a.png", "b.png"):
        written = os.path.join(pictures, name + ".txt")
        check(os.path.isfile(written) and os.path.getsize(written) > 0, f"{written} was not written")
    wait_for("the Open button to show after the batch", lambda: has_state(open_button, pyatspi.STATE_SHOWING))

    # The context menu, opened with the Menu key on a push button, leads to the About box. Popup
    # menus are not children of the application on the bus; the menu is known by its showing event.
    menus = []

    def on_showing(event):
        if event.detail1 and event.source.getRole() == pyatspi.ROLE_POPUP_MENU:
            menus.append(event.source)

    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    focus_on(dialog, picture_field, convert)
    key(KEY_MENU)
    menu = wait_for("the context menu", lambda: menus[-1] if menus else None)
    items = [o.name for o in descendants(menu) if o.getRole() == pyatspi.ROLE_MENU_ITEM]
    check(items == ["关于 Tavoline(A)..."], f"context menu items are {items}")
    # Pressed through its action, as a screen reader does, not chosen with the keyboard.
    entry = find_one(menu, "关于 Tavoline(A)...", pyatspi.ROLE_MENU_ITEM)
    check(press(entry), "the menu entry offers no press action")
    about = wait_for("the About box", lambda: showing_window(app, "关于 Tavoline"))
    check(find_one(about, "Tavoline Version 1.0", pyatspi.ROLE_LABEL), "the About box lacks its version line")
    check(press(wait_for("the About box's button", lambda: find_one(about, "确定", pyatspi.ROLE_PUSH_BUTTON))),
          "确定 offers no press action")
    wait_for("the About box to close", lambda: showing_window(app, exclude=TITLE) is None)

    # Escape closes the window and ends the program.
    focus_on(dialog, picture_field, convert)
    key(KEY_ESCAPE)
    try:
        code = session.app_process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        raise CheckFailed("tavoline still runs after Escape") from None
    check(code == 0, f"tavoline ended with status {code}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    session = Session(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    try:
        run(session)
    except CheckFailed as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    except Exception:  # noqa: BLE001 - any surprise is a failed run, reported in full
        traceback.print_exc()
        return 1
    finally:
        session.stop_all()
    print("PASS: the window worked through the accessibility bus")
    return 0


if __name__ == "__main__":
    sys.exit(main())
