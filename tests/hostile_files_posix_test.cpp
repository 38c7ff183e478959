// Things other than regular files, named as the pickup file. Each must read as absent at once:
// opening a FIFO or a device for reading could otherwise block or never end.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/host.h"

namespace tombolix {
namespace {

using testing::HostTest;

class HostileFilesTest : public HostTest {};

TEST_F(HostileFilesTest, OnlyRegularFilesAreRead) {
    ASSERT_EQ(mkfifo("fifo.ini", 0600), 0);

    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (Path() / "socket.ini").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    std::filesystem::create_symlink("/dev/zero", Path() / "zero.ini");
    std::filesystem::create_symlink("/dev/tty", Path() / "tty.ini");
    std::filesystem::create_directory(Path() / "dir");
    std::filesystem::create_symlink(Path() / "dir", Path() / "dir.ini");
    WriteFile("real.ini", "[CODE]\nk=v\n");
    std::filesystem::create_symlink(Path() / "real.ini", Path() / "link.ini");

    for (const char* name : {"fifo.ini", "socket.ini", "zero.ini", "tty.ini", "dir.ini"}) {
        EXPECT_EQ(Ask(std::string("bot t ") + name + " k").reply, std::nullopt) << name;
    }
    // A link to a regular file is a regular file to read.
    EXPECT_EQ(Ask("bot t link.ini k").reply, "NOTICE t v");
    close(listener);
}

}  // namespace
}  // namespace tombolix
