/*
 * Checks the rules of InputMethodRules.h by value, with no bus, display or disk involved. Fake
 * supplies an environment whose file, socket and process lookups answer from in-memory
 * collections; a test then fills in the optional variables it needs, calls one rule and compares
 * the result. Rules with many input combinations are driven by tables of cases, the others by a
 * few environments or texts written out in full. No state passes from one test to another, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "inputmethod/linux/InputMethodRules.h"

using namespace inputmethod;

namespace {

// A file system of a few sockets and files, and the set of running process ids.
BusEnvironment Fake(std::map<std::string, std::string> files = {}, std::set<long> running = {},
                    std::set<std::string> sockets = {}) {
    // Only the machine id and home are preset. The other optional fields stay unset, which the
    // rules must tell apart from a variable that is set but empty.
    BusEnvironment environment;
    environment.machineId = "0123abcd";
    environment.home = "/home/u";
    // The lookups capture copies because the parameters end when Fake returns, while the
    // environment goes on being used; captured references would dangle.
    environment.isSocket = [sockets](const std::string& path) { return sockets.count(path) > 0; };
    environment.readFile = [files](const std::string& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        if (found == files.end()) {
            return std::nullopt;
        }
        return found->second;
    };
    environment.processAlive = [running](long pid) { return running.count(pid) > 0; };
    return environment;
}

TEST(SessionBusAddress, UsesTheVariableOrTheRuntimeSocketAndNeverLaunchesABus) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::optional<std::string> runtimeDir;
        bool socketPresent;
        std::optional<std::string> expected;
    };
    // Where two sources are present they name different directories (5 and 7), so the expected
    // value shows which one was taken.
    const Case cases[] = {
        {"variable wins", "unix:path=/run/user/5/bus", "/run/user/7", true,
         "unix:path=/run/user/5/bus"},
        {"runtime socket", std::nullopt, "/run/user/7", true, "unix:path=/run/user/7/bus"},
        {"empty variable", "", "/run/user/7", true, "unix:path=/run/user/7/bus"},
        {"runtime dir without socket", std::nullopt, "/run/user/7", false, std::nullopt},
        {"nothing at all", std::nullopt, std::nullopt, false, std::nullopt},
        {"autolaunch only", "autolaunch:", std::nullopt, false, std::nullopt},
        {"autolaunch dropped from a list", "autolaunch:;unix:path=/b", std::nullopt, false,
         "unix:path=/b"},
        {"runtime path escaped", std::nullopt, "/run/a b=c", true, "unix:path=/run/a%20b%3dc/bus"},
    };
    for (const Case& c : cases) {
        std::set<std::string> sockets;
        // The socket is registered under its plain path: for "/run/a b=c" that is "/run/a
        // b=c/bus", while the expected address says "/run/a%20b%3dc/bus". The rule must therefore
        // look up the unescaped path and escape only the address it returns.
        if (c.socketPresent && c.runtimeDir) {
            sockets.insert(*c.runtimeDir + "/bus");
        }
        BusEnvironment environment = Fake({}, {}, sockets);
        environment.sessionBusAddress = c.variable;
        environment.runtimeDir = c.runtimeDir;
        EXPECT_EQ(SessionBusAddress(environment), c.expected) << c.name;
    }
}

TEST(SessionBusAutolaunched, OnlyWhenNeitherTheVariableNorTheRuntimeSocketNamesABus) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        bool socketPresent;
        std::optional<std::string> display;
        bool expected;
    };
    // This rule is not the inverse of SessionBusAddress: for "autolaunch:" with no socket that one
    // returns nothing, yet this one is still false, because the variable is not empty.
    const Case cases[] = {
        {"nothing names a bus", std::nullopt, false, ":0", true},
        {"empty variable counts as unset", "", false, ":0", true},
        {"variable", "unix:path=/b", false, ":0", false},
        {"variable asking for autolaunch is libdbus's own business", "autolaunch:", false, ":0",
         false},
        {"runtime socket", std::nullopt, true, ":0", false},
        {"no display to autolaunch on", std::nullopt, false, std::nullopt, false},
        {"empty display", std::nullopt, false, "", false},
    };
    for (const Case& c : cases) {
        BusEnvironment environment = Fake(
            {}, {},
            c.socketPresent ? std::set<std::string>{"/run/user/7/bus"} : std::set<std::string>{});
        environment.sessionBusAddress = c.variable;
        // Set in all rows, so that the socket's presence alone decides; it must match the
        // directory of the socket path given above.
        environment.runtimeDir = "/run/user/7";
        environment.x11Display = c.display;
        EXPECT_EQ(SessionBusAutolaunched(environment), c.expected) << c.name;
    }
}

TEST(IBusAddressFilePath, FollowsIBusNamingForEachDisplay) {
    struct Case {
        std::optional<std::string> x11;
        std::optional<std::string> wayland;
        std::optional<std::string> configHome;
        std::string expected;
    };
    // The file name is machine id, host and display number. "remote:12.3" gives "remote-12": the
    // screen after the dot is dropped, and an empty host becomes "unix". A Wayland display takes
    // precedence over the X one, no display at all counts as 0, and a relative configuration
    // directory is ignored in favour of the home directory.
    const Case cases[] = {
        {":0", std::nullopt, std::nullopt, "/home/u/.config/ibus/bus/0123abcd-unix-0"},
        {":1.0", std::nullopt, std::nullopt, "/home/u/.config/ibus/bus/0123abcd-unix-1"},
        {"remote:12.3", std::nullopt, std::nullopt, "/home/u/.config/ibus/bus/0123abcd-remote-12"},
        {":0", "wayland-0", std::nullopt, "/home/u/.config/ibus/bus/0123abcd-unix-wayland-0"},
        {std::nullopt, std::nullopt, "/cfg", "/cfg/ibus/bus/0123abcd-unix-0"},
        {":5", std::nullopt, "relative", "/home/u/.config/ibus/bus/0123abcd-unix-5"},
    };
    for (const Case& c : cases) {
        BusEnvironment environment = Fake();
        environment.x11Display = c.x11;
        environment.waylandDisplay = c.wayland;
        environment.configHome = c.configHome;
        EXPECT_EQ(IBusAddressFilePath(environment), c.expected)
            << c.x11.value_or("-") << " " << c.wayland.value_or("-");
    }
    // Without a machine id no file name can be formed, even though the home directory is known.
    BusEnvironment noMachine = Fake();
    noMachine.machineId.clear();
    EXPECT_EQ(IBusAddressFilePath(noMachine), std::nullopt);
}

TEST(IBusAddress, TakesTheVariableOrTheFileOfARunningDaemon) {
    // Must equal the path that the rule derives from Fake's home and machine id with display ":0",
    // or the lookup finds no file.
    const std::string file = "/home/u/.config/ibus/bus/0123abcd-unix-0";
    // The address itself contains "=" signs, so the value has to run from the first one to the end
    // of the line.
    const std::string content =
        "# This file is created by ibus-daemon, please do not modify it.\n"
        "IBUS_ADDRESS=unix:abstract=/home/u/.cache/ibus/dbus-XYZ,guid=42\n"
        "IBUS_DAEMON_PID=4321\n";

    BusEnvironment running = Fake({{file, content}}, {4321});
    running.x11Display = ":0";
    EXPECT_EQ(IBusAddress(running), "unix:abstract=/home/u/.cache/ibus/dbus-XYZ,guid=42");

    BusEnvironment ended = Fake({{file, content}}, {});
    ended.x11Display = ":0";
    EXPECT_EQ(IBusAddress(ended), std::nullopt) << "stale file of an ended daemon";

    // Process 4321 is running, but the file names no process, so nothing vouches for its address.
    BusEnvironment noPid = Fake({{file, "IBUS_ADDRESS=unix:path=/x\n"}}, {4321});
    noPid.x11Display = ":0";
    EXPECT_EQ(IBusAddress(noPid), std::nullopt);

    BusEnvironment noFile = Fake({}, {4321});
    noFile.x11Display = ":0";
    EXPECT_EQ(IBusAddress(noFile), std::nullopt);

    // No file and no running process here: the variable is taken without either check.
    BusEnvironment variable = Fake();
    variable.ibusAddress = "unix:path=/tmp/ibus";
    EXPECT_EQ(IBusAddress(variable), "unix:path=/tmp/ibus");
}

// DebugInfo() as fcitx5 5.0 on Debian 12 writes it.
TEST(FocusedContextBelongsTo, FindsOnlyAFocusedContextOfThisProgram) {
    // The focused context belongs to one program and the unfocused one to another, so program and
    // focus have to be read from the same line.
    const std::string twoPrograms =
        "Group [x11::77] has 2 InputContext(s)\n"
        "  IC [ae707f711dfd4cbb9fc3469dc4890d38] program:other frontend:dbus cap:6000800072 "
        "focus:1\n"
        "  IC [a7df37f3699d43919bd6418f7af2b126] program:tavro frontend:dbus cap:6800800072 "
        "focus:0\n"
        "Input Context without group\n";
    EXPECT_FALSE(FocusedContextBelongsTo(twoPrograms, "tavro")) << "other program focused";
    EXPECT_TRUE(FocusedContextBelongsTo(twoPrograms, "other"));
    EXPECT_FALSE(FocusedContextBelongsTo(twoPrograms, "oth")) << "prefix of a name";
    EXPECT_FALSE(FocusedContextBelongsTo(twoPrograms, ""));

    // A program name may contain spaces: it ends where the frontend field begins, and cutting at
    // the first space would wrongly give "my".
    const std::string spacedName =
        "Group [x11::0] has 1 InputContext(s)\n"
        "  IC [a7df37f3699d43919bd6418f7af2b126] program:my tavro frontend:dbus cap:0 focus:1\n";
    EXPECT_TRUE(FocusedContextBelongsTo(spacedName, "my tavro"));
    EXPECT_FALSE(FocusedContextBelongsTo(spacedName, "my"));

    EXPECT_FALSE(FocusedContextBelongsTo("Input Context without group\n", "tavro"));
    EXPECT_FALSE(FocusedContextBelongsTo("", "tavro"));
}

}  // namespace
