/*
 * Checks how mount table text becomes the list of drives offered to a user, and how paths are
 * matched to folders. Most tests pass fixed text to DrivesFromMountInfo together with made-up
 * device facts, so the result does not depend on the machine's disks. SystemDrives is the
 * exception: it reads the real system, so only the leading root is checked. The IsAtOrUnder cases
 * work on strings alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/MountInfo.h"

namespace {

using platform::Drive;
using platform::DriveKind;

// A desktop's mount table, trimmed: 8:1 is the system disk, 8:17 a USB stick (removable),
// 8:33 a second fixed disk, 11:0 an optical drive.
constexpr const char* kMountInfo =
    "22 28 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "23 28 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:13 - proc proc rw\n"
    "24 28 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8000000k\n"
    "25 24 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:3 - devpts devpts rw,gid=5\n"
    "26 28 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,mode=755\n"
    "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "29 22 0:6 / /sys/kernel/security rw shared:8 - securityfs securityfs rw\n"
    "30 24 0:26 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw\n"
    "32 22 0:28 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
    "40 28 0:35 / /proc/sys/fs/binfmt_misc rw shared:20 - autofs systemd-1 rw,fd=29\n"
    "45 28 8:2 / /boot/efi rw,relatime shared:30 - vfat /dev/sda2 rw\n"
    "46 28 0:40 / /tmp rw,nosuid,nodev shared:31 - tmpfs tmpfs rw\n"
    "50 28 8:33 / /home rw,relatime shared:33 - ext4 /dev/sdc1 rw\n"
    "60 26 0:50 / /run/user/1000 rw,nosuid,nodev shared:40 - tmpfs tmpfs rw,mode=700\n"
    "61 28 8:17 / /media/usb rw,nosuid,nodev shared:41 - vfat /dev/sdb1 rw,uid=1000\n"
    "62 28 0:51 / /mnt/nfs rw,relatime shared:42 - nfs4 Server:/Export rw,vers=4.2\n"
    "63 28 0:52 / /mnt/Share\\040Drive rw shared:43 - cifs //FileServer/Public rw\n"
    "64 28 0:53 / /mnt/ram rw shared:44 - tmpfs tmpfs rw,size=1g\n"
    "65 26 11:0 / /run/media/me/DISC\\0401 ro shared:45 - iso9660 /dev/sr0 ro\n"
    "66 28 7:3 / /snap/core/1 ro shared:46 - squashfs /dev/loop3 ro\n"
    "67 28 8:49 / /srv/data rw shared:47 opt:1 - xfs /dev/sdd1 rw\n";

// The parser gets its knowledge of devices through these two callbacks, keyed by the major and
// minor numbers in the third field of a mount line. A device not named here is not removable and
// has an empty label.
platform::BlockDeviceFacts FixtureFacts() {
    platform::BlockDeviceFacts facts;
    facts.removable = [](unsigned major, unsigned minor) {
        return (major == 8 && minor == 17) || (major == 11 && minor == 0);
    };
    facts.label = [](unsigned major, unsigned minor) -> std::string {
        if (major == 8 && minor == 1)
            return "System";
        if (major == 8 && minor == 17)
            return "STICK";  // must not be read
        if (major == 11 && minor == 0)
            return "Holiday CD";
        return {};
    };
    return facts;
}

TEST(DrivesFromMountInfo, OffersTheRootAndTheMountsAUserReaches) {
    // Drives are compared by position, so the order counts too. It is byte order of the root:
    // "/mnt/Share Drive" comes before "/mnt/nfs" because 'S' is below 'n'. System mounts such as
    // /proc, /boot/efi, /tmp and the snap image are absent. An octal escape takes exactly three
    // digits, so "DISC\0401" reads as "DISC", a space and "1".
    const std::vector<Drive> expected = {
        {"/", DriveKind::Fixed, "System", ""},
        {"/home", DriveKind::Fixed, "", ""},
        {"/media/usb", DriveKind::Removable, "", ""},
        {"/mnt/Share Drive", DriveKind::Network, "", "//FileServer/Public"},
        {"/mnt/nfs", DriveKind::Network, "", "Server:/Export"},
        {"/mnt/ram", DriveKind::RamDisk, "", ""},
        {"/run/media/me/DISC 1", DriveKind::CdRom, "Holiday CD", ""},
        {"/srv/data", DriveKind::Fixed, "", ""},
    };
    const std::vector<Drive> drives = platform::DrivesFromMountInfo(kMountInfo, FixtureFacts());
    // A fatal check, because the loop below indexes drives by the length of expected.
    ASSERT_EQ(drives.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].root);
        EXPECT_EQ(drives[i], expected[i]);
    }
}

// Mount 71 names mount 70 as its parent and has the same mount point, so it covers the stick and
// its tmpfs type decides the kind. The "garbage" line and the last one, which lacks the "-"
// separator and the fields after it, are passed over without losing the good lines.
TEST(DrivesFromMountInfo, TakesTheTopmostOfStackedMountsAndSkipsBrokenLines) {
    const char* text =
        "28 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "garbage\n"
        "70 28 8:17 / /mnt/stick rw - ext4 /dev/sdb1 rw\n"
        "71 70 0:60 / /mnt/stick rw - tmpfs tmpfs rw\n"
        "72 28 8:18 / /mnt/cut rw\n";
    const std::vector<Drive> drives = platform::DrivesFromMountInfo(text, FixtureFacts());
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[1].root, "/mnt/stick");
    EXPECT_EQ(drives[1].kind, DriveKind::RamDisk);
}

// The root stays in the list even when it is an overlay with no block device behind it, as in a
// container.
TEST(DrivesFromMountInfo, KeepsARootOfAnyType) {
    const char* text = "300 250 0:70 / / rw,relatime - overlay overlay rw,lowerdir=/l\n";
    const std::vector<Drive> drives = platform::DrivesFromMountInfo(text, FixtureFacts());
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].root, "/");
}

TEST(SystemDrives, StartsWithTheRoot) {
    const std::vector<Drive> drives = platform::SystemDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0].root, "/");
}

// A bare prefix test would take "/mntx" for a folder under "/mnt", so the match must end at a
// slash or at the end of the path. The folder "/" already ends in its slash and holds every
// absolute path, but not "relative".
TEST(IsAtOrUnder, WholeNamesOnly) {
    const struct {
        const char* path;
        const char* folder;
        bool expected;
    } cases[] = {
        {"/mnt", "/mnt", true},
        {"/mnt/usb", "/mnt", true},
        {"/mnt/usb/deep", "/mnt", true},
        {"/mntx", "/mnt", false},
        {"/mn", "/mnt", false},
        {"/media", "/mnt", false},
        {"/", "/", true},
        {"/home/user", "/", true},
        {"relative", "/", false},
        {"/mnt", "/mnt/usb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IsAtOrUnder(c.path, c.folder), c.expected)
            << c.path << " under " << c.folder;
}

}  // namespace
