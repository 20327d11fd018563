"""What the desktop (GIO, the library file managers use) makes of a user's
file association: the content type of a file named x.tarvolen, the default
application of the type and the program its desktop entry runs.

Run with XDG_DATA_HOME and XDG_CONFIG_HOME naming the folders to read.
Prints three lines: content type, default application id, and the program
its command line runs, split as GIO splits it when it launches the entry."""
import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

content_type, _ = Gio.content_type_guess("x.tarvolen", None)
print(content_type)
app = Gio.AppInfo.get_default_for_type("application/x-tarvolen", False)
print(app.get_id() if app else "(none)")
print(GLib.shell_parse_argv(app.get_commandline())[1][0] if app else "(none)")
