"""A bootable i386 Debian system for the machines workflow: debootstrap
makes it (--variant=minbase, with systemd, and each kernel flavour the
release's machines boot), root logs in on the serial console by itself, and
mkfs.ext4 -d turns the tree into a disk image, with no loop mount.  Kept in
WORK_DIR/images/SUITE and made only when missing:

    disk.raw          the root file system, labelled guest
    vmlinuz-FLAVOUR   each kernel, and its initrd-FLAVOUR

Run as root, as   SUITE=bookworm KERNELS=686,686-pae WORK_DIR=dir make_image.py"""

import shutil
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from debian_system import debootstrap, remove_system  # noqa: E402
from harness import command, require_root, setting  # noqa: E402

SUITE = setting("SUITE")
KERNELS = setting("KERNELS").split(",")
IMAGES = Path(setting("WORK_DIR")) / "images" / SUITE
DISK_SIZE = "3G"  # sparse: the file takes only what the system fills

AUTOLOGIN = """[Service]
ExecStart=
ExecStart=-/sbin/agetty --autologin root --noclear --keep-baud 115200 %I $TERM
"""
# A prompt the driver can wait for, no escape sequences around it.
BASHRC = """PS1='guest# '
bind 'set enable-bracketed-paste off' 2>/dev/null
"""


def main():
    require_root("the machines workflow, for debootstrap")
    if (IMAGES / ".complete").exists():
        print(f"{IMAGES}: made before, kept")
        return
    shutil.rmtree(IMAGES, ignore_errors=True)
    IMAGES.mkdir(parents=True)
    root = IMAGES / "root"
    packages = ["systemd-sysv", "udev", "kmod"] + [f"linux-image-{flavour}" for flavour in KERNELS]
    try:
        debootstrap(SUITE, root, IMAGES.parent / f"cache-{SUITE}", "--arch=i386",
                    "--include=" + ",".join(packages))
        (root / "etc/hostname").write_text("guest\n")
        # By label: the kernel may name the two disks in either order.
        (root / "etc/fstab").write_text("LABEL=guest / ext4 rw 0 1\n")
        getty = root / "etc/systemd/system/serial-getty@ttyS0.service.d"
        getty.mkdir(parents=True)
        (getty / "autologin.conf").write_text(AUTOLOGIN)
        (root / "root/.bashrc").write_text(BASHRC)
        command(["chroot", str(root), "apt-get", "clean"], check=True, timeout=900)
        for flavour in KERNELS:
            for kind, pattern in (("vmlinuz", f"vmlinuz-*-{flavour}"), ("initrd", f"initrd.img-*-{flavour}")):
                (found,) = (root / "boot").glob(pattern)
                shutil.copy(found, IMAGES / f"{kind}-{flavour}")
        command(["mkfs.ext4", "-q", "-F", "-L", "guest", "-d", str(root),
                        str(IMAGES / "disk.raw"), DISK_SIZE], check=True, timeout=900)
    finally:
        remove_system(root)
    (IMAGES / ".complete").touch()
    print(f"{IMAGES}: made")


if __name__ == "__main__":
    main()
