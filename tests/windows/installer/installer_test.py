"""Brisken's two MSIs under Wine, in a prefix of their own.

The per-machine MSI is installed silently; its classes must name the installed copy, a page's script
must post through the installed Pellam.dll (and call the installed Brisken.exe where Wine's RPC
service runs), and uninstalling must leave the registry and drive C as they were. The per-user MSI
must write the same classes for the user alone, its Start menu entry and start at login, and leave
nothing behind either. Last, the two programs copied into the same folder and registered by
themselves must write exactly the classes the MSI wrote.

  installer_test.py WINE_PREFIX_SH BIN_DIR MACHINE_MSI USER_MSI PELLAM_JS AUTOMATION_JS SERVER
"""

import os
import re
import shutil
import subprocess
import sys

from registry_snapshot import Prefix

HKLM = "HKEY_LOCAL_MACHINE\\Software"
HKCU = "HKEY_CURRENT_USER\\Software"
RUN_KEY = "\\Microsoft\\Windows\\CurrentVersion\\Run"
PROGRAMS = ("Brisken.exe", "Pellam.dll", "brisken-cli.exe")
# Installed beside them: the browser door's defaults, for an administrator to edit.
INSTALLED = PROGRAMS + ("bridge-defaults.ini",)
PELLAM_REPLY = re.compile(
    r"Version 304\|\|No Error\|Status:SUCCESS<TAB>TransactionGUID:\{[-0-9A-F]+\}<TAB>\|83\|0\|\|end"
)
AUTOMATION_REPLY = "Version 4.0.6|Photos 0|Estimates 0|ManualSelectEMS False|end"
# Containers of classes that a user's registry lacks until something registers a class there.
CONTAINERS = ("\\clsid", "\\interface", "\\typelib")

# What Wine changes on its own while the test runs, beside what the installs do: WinInet's settings
# and its cookie and cache files, written on the first post; Windows Installer's bookkeeping keys,
# which Wine's installer leaves behind empty, and its package folder, left empty.
INTERNET_SETTINGS = "\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"
WININET_FILES = re.compile(r"users/[^/]+/AppData/Local/Microsoft/Windows/INetC(ookies|ache)(/|$)")
INSTALLER_KEYS = (
    "\\Classes\\Installer",
    "\\Microsoft\\Installer",
    "\\Microsoft\\Windows\\CurrentVersion\\Installer",
)
INSTALLER_CACHE = "windows/Installer"


def z_path(path):
    """A file of the build machine as Wine names it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def added(before, after, below):
    """The keys below `below` that `after` has and `before` has not, or has with other values."""
    return {
        key[len(below) :]: values
        for key, values in after.items()
        if key.startswith(below + "\\") and before.get(key) != values
    }


def class_keys(before, after, root):
    """The classes an install added below root, their keys in lower case (the registry ignores
    case). Left out: Windows Installer's own records there, the containers "CLSID", "Interface"
    and "TypeLib" (new in a user's classes), and the 32-bit view, which Wine's registry shares with
    the 64-bit one for type libraries and its type-library registration writes for interfaces (an
    MSI of 64-bit components writes the 64-bit view, the one 64-bit clients read)."""
    out = {}
    for key, values in added(before, after, root + "\\Classes").items():
        key = key.lower()
        top = key.split("\\")[1]
        if key not in CONTAINERS and top not in ("installer", "wow6432node"):
            out[key] = values
    return out


def expect(what, got, wanted):
    if got == wanted:
        return
    if isinstance(got, dict) and isinstance(wanted, dict):
        got, wanted = (
            {k: v for k, v in got.items() if wanted.get(k) != v},
            {k: v for k, v in wanted.items() if got.get(k) != v},
        )
    raise AssertionError(f"{what}: {got!r}, expected {wanted!r}")


def check_clean(prefix, base, label):
    """Nothing the install made is left: the registry and drive C are as they were before it, but
    for what Wine changes on its own, and for an empty key that lost its last value (the Run key),
    which the installer removes with it."""
    for root in (HKLM, HKCU):
        now = prefix.registry(root)
        left = {
            key: values
            for key, values in added(base[root], now, root).items()
            if key != INTERNET_SETTINGS and (values or not key.startswith(INSTALLER_KEYS))
        }
        gone = [
            key
            for key in set(base[root]) - set(now)
            if base[root][key] or any(other.startswith(key + "\\") for other in base[root])
        ]
        if left or gone:
            raise AssertionError(f"{label}: left in {root}: {left}; removed: {sorted(gone)}")
    left = sorted(
        path
        for path in prefix.files() - base["files"]
        if not WININET_FILES.match(path)
        and not (path == INSTALLER_CACHE and not os.listdir(prefix.host_path(path)))
    )
    if left:
        raise AssertionError(f"{label}: left on drive C: {left}")
    print(f"{label}: uninstalled, nothing left in the registry or on drive C")


def check_classes(reg, root, folder):
    """The ProgIDs lead to classes whose servers are the installed copies in folder."""
    cls = root + "\\Classes\\"
    brisken = reg[cls + "Brisken.IO\\CLSID"]["@"]
    pellam = reg[cls + "Pellam.AsyncCtl\\CLSID"]["@"]
    expect("Brisken.IO's server", reg[cls + f"CLSID\\{brisken}\\LocalServer32"]["@"],
           f'"{folder}\\Brisken.exe"')
    expect("Pellam.AsyncCtl's server", reg[cls + f"CLSID\\{pellam}\\InprocServer32"]["@"],
           f"{folder}\\Pellam.dll")
    expect("start at login", reg[root + RUN_KEY]["Brisken"], f'"{folder}\\Brisken.exe" /Tray')


def check_files(prefix, bin_dir, new_files, folder_suffix):
    """The programs and the door's defaults were installed byte for byte into a folder ending in
    folder_suffix, with one Start menu entry that starts the tray agent; returns the folder as
    Windows names it."""
    exes = [f for f in new_files if f.endswith(folder_suffix + "/Brisken.exe")]
    expect("installed Brisken.exe", len(exes), 1)
    folder = os.path.dirname(exes[0])
    for name in INSTALLED:
        with open(prefix.host_path(os.path.join(folder, name)), "rb") as got, open(
            os.path.join(bin_dir, name), "rb"
        ) as built:
            if got.read() != built.read():
                raise AssertionError(f"installed {name} differs from the built one")
    # Wine's installer puts even a per-machine entry into the user's own Start menu.
    links = [f for f in new_files if f.endswith("/Start Menu/Programs/Brisken.lnk")]
    expect("Start menu entries", len(links), 1)
    with open(prefix.host_path(links[0]), "rb") as f:
        link = f.read()
    program = prefix.windows_path(folder) + "\\Brisken.exe"
    if program.encode() not in link or "/Tray".encode("utf-16-le") not in link:
        raise AssertionError(f"the Start menu entry does not start {program} /Tray")
    return prefix.windows_path(folder)


def run_clients(prefix, pellam_js, automation_js, server):
    out = prefix.run("cscript", "//nologo", pellam_js, server).stdout
    if not PELLAM_REPLY.search(out):
        raise AssertionError(f"the Pellam post from a script printed: {out!r}")
    print("a script posted through the installed Pellam.dll")
    out = prefix.run("cscript", "//nologo", automation_js).stdout
    expect("Brisken.IO from a script", out.strip(), AUTOMATION_REPLY)
    print("a script called the installed Brisken.exe")


def normalised(entries):
    """Classes as an installer and as self-registration write them, made comparable: Pellam's
    compiled type-library identifier read as the one its class names, and a help folder with or
    without its final "\\" (an installer writes folders with one)."""
    out = {}
    for key, values in entries.items():
        if key.endswith("\\helpdir"):
            values = {n: v.rstrip("\\") for n, v in values.items()}
        out[key] = values
    return out


def main():
    prefix_sh, bin_dir, machine_msi, user_msi, pellam_js, automation_js, server = (
        sys.argv[1:]
    )
    machine_msi, user_msi, pellam_js, automation_js = map(
        z_path, (machine_msi, user_msi, pellam_js, automation_js)
    )
    subprocess.run([prefix_sh, "up"], check=True)
    prefix = Prefix(os.environ["WINEPREFIX"])
    try:
        # Nothing answers to the ProgID before the install. (The script host also registers its
        # own type library on its first run, which must come before the snapshot.)
        out = prefix.run("cscript", "//nologo", pellam_js, server, check=False).stdout
        if PELLAM_REPLY.search(out):
            raise AssertionError("Pellam.AsyncCtl answers before the install")
        base = {root: prefix.registry(root) for root in (HKLM, HKCU)}
        base["files"] = prefix.files()

        # Per machine: install, use, uninstall.
        prefix.run("msiexec", "/i", machine_msi, "/qn")
        reg = prefix.registry(HKLM)
        new_files = prefix.files() - base["files"]
        folder = check_files(prefix, bin_dir, new_files, "Program Files/Brisken")
        check_classes(reg, HKLM, folder)
        machine_classes = class_keys(base[HKLM], reg, HKLM)
        expect("per-user classes of the per-machine MSI",
               class_keys(base[HKCU], prefix.registry(HKCU), HKCU), {})
        print(f"per machine: installed into {folder}, {len(machine_classes)} class keys")
        run_clients(prefix, pellam_js, automation_js, server)
        prefix.run("msiexec", "/x", machine_msi, "/qn")
        check_clean(prefix, base, "per machine")

        # Per user: the same classes under the user's root, nothing for the machine.
        prefix.run("msiexec", "/i", user_msi, "/qn")
        reg = prefix.registry(HKCU)
        user_folder = check_files(prefix, bin_dir, prefix.files() - base["files"],
                                  "AppData/Local/Brisken")
        check_classes(reg, HKCU, user_folder)
        user_classes = {
            k: {n: v.replace(user_folder, folder) for n, v in values.items()}
            for k, values in class_keys(base[HKCU], reg, HKCU).items()
        }
        expect("the per-user classes", user_classes, machine_classes)
        expect("per-machine classes of the per-user MSI",
               class_keys(base[HKLM], prefix.registry(HKLM), HKLM), {})
        print(f"per user: installed into {user_folder}, the same classes for the user alone")
        prefix.run("msiexec", "/x", user_msi, "/qn")
        check_clean(prefix, base, "per user")

        # The programs' own registration, from the same folder, writes what the MSI wrote.
        target = prefix.host_path("Program Files/Brisken")
        os.makedirs(target)
        for name in PROGRAMS:
            shutil.copy(os.path.join(bin_dir, name), target)
        prefix.run(folder + "\\Brisken.exe", "/RegServer", "/Machine")
        prefix.run("regsvr32", "/s", "/n", "/i:machine", folder + "\\Pellam.dll")
        self_classes = class_keys(base[HKLM], prefix.registry(HKLM), HKLM)
        expect("classes the programs register themselves", normalised(self_classes),
               normalised(machine_classes))
        print("self-registration writes the classes the MSI writes")
    finally:
        subprocess.run([prefix_sh, "down"], check=False)
    print("end")


if __name__ == "__main__":
    main()
