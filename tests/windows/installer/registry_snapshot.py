"""What a Wine prefix holds, to compare before and after an install: its registry as regedit
exports it and the files of its drive C."""

import os
import subprocess
import tempfile


def parse_reg(text):
    """{key: {value name: value}} from a regedit export; "@" names a key's default value."""
    keys = {}
    current = None
    pending = ""
    for line in text.splitlines():
        line = pending + line.strip()
        pending = ""
        if line.endswith("\\") and not line.startswith("["):
            pending = line[:-1]  # a long value continues on the next line
            continue
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            if line.startswith("@="):
                name, value = "@", line[2:]
            else:
                end = line.index('"=', 1)
                name, value = line[1:end], line[end + 2 :]
            current[name] = _string(value)
    return keys


def _string(value):
    """A string value without its quotes and escapes; any other kind ("dword:...") as it stands."""
    if len(value) < 2 or not value.startswith('"') or not value.endswith('"'):
        return value
    out, chars = [], iter(value[1:-1])
    for c in chars:
        out.append(next(chars, "") if c == "\\" else c)
    return "".join(out)


WINE = "/usr/lib/wine/wine64"


class Prefix:
    """A Wine prefix made by wine_prefix.sh. Programs run in it quietly, without Wine offering to
    fetch its .NET and HTML packages, and without Wine's menu builder, which would copy Start menu
    entries into the build machine's own desktop menus."""

    def __init__(self, path):
        self.path = path
        self.env = dict(
            os.environ,
            WINEPREFIX=path,
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
        )
        display = os.path.join(path, ".display")
        if os.path.exists(display):
            with open(display) as f:
                self.env["DISPLAY"] = ":" + f.read().strip()

    def run(self, *args, check=True, timeout=120):
        try:
            result = subprocess.run(
                [WINE, *args],
                env=self.env,
                capture_output=True,
                text=True,
                errors="replace",
                timeout=timeout,
            )
        except subprocess.TimeoutExpired as e:
            raise AssertionError(f"{' '.join(args)} did not end within {timeout} s") from e
        if check and result.returncode != 0:
            raise AssertionError(
                f"{' '.join(args)} exited {result.returncode}: {result.stdout}{result.stderr}"
            )
        return result

    def registry(self, root):
        """The keys below root (e.g. "HKEY_LOCAL_MACHINE\\Software") as parse_reg gives them."""
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "export.reg")
            self.run("regedit", "/E", "Z:" + out.replace("/", "\\"), root)
            with open(out, "rb") as f:
                return parse_reg(f.read().decode("utf-16"))

    def files(self):
        """Every file and folder of drive C, as paths relative to it."""
        root = os.path.join(self.path, "drive_c")
        found = set()
        for folder, dirs, names in os.walk(root):
            for name in dirs + names:
                found.add(os.path.relpath(os.path.join(folder, name), root))
        return found

    def host_path(self, relative):
        """The build machine's path of a path relative to drive C."""
        return os.path.join(self.path, "drive_c", relative)

    def windows_path(self, relative):
        """C:\\... for a path relative to drive C."""
        return "C:\\" + relative.replace("/", "\\")
