#include "Platform/UniqueFd.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace kestrava {
namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int openPipeEnd(UniqueFd& other) {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    other = UniqueFd(ends[1]);
    return ends[0];
}

static_assert(!std::is_copy_constructible_v<UniqueFd> && !std::is_copy_assignable_v<UniqueFd>);
static_assert(std::is_nothrow_move_constructible_v<UniqueFd> && std::is_nothrow_move_assignable_v<UniqueFd>);

TEST(UniqueFd, ClosesWhenDestroyedAndNotWhenReleased) {
    UniqueFd writer;
    int fd = openPipeEnd(writer);
    {
        UniqueFd owner(fd);
        ASSERT_TRUE(isOpen(fd));
    }
    EXPECT_FALSE(isOpen(fd));

    int kept = writer.get();
    int released = writer.release();
    EXPECT_EQ(released, kept);
    EXPECT_FALSE(writer.valid());
    EXPECT_EQ(writer.get(), -1);
    EXPECT_TRUE(isOpen(released));
    UniqueFd(released).reset();
    EXPECT_FALSE(isOpen(released));
}

TEST(UniqueFd, MovesHandOverAndAssignmentClosesWhatWasHeld) {
    UniqueFd writer;
    int reader = openPipeEnd(writer);
    int wfd = writer.get();

    UniqueFd moved(std::move(writer));
    EXPECT_FALSE(writer.valid());
    EXPECT_EQ(moved.get(), wfd);

    UniqueFd target(reader);
    target = std::move(moved);  // the reader end is closed, the writer end now held here
    EXPECT_FALSE(isOpen(reader));
    EXPECT_TRUE(isOpen(wfd));
    EXPECT_EQ(target.get(), wfd);

    auto& alias = target;
    target = std::move(alias);
    EXPECT_TRUE(isOpen(wfd));

    target.reset(wfd);  // taking the same descriptor again keeps it open
    EXPECT_TRUE(isOpen(wfd));
    target.reset();
    EXPECT_FALSE(isOpen(wfd));
    EXPECT_FALSE(target);
}

TEST(UniqueFd, CloseReportsTheOutcomeAndLeavesTheOwnerEmpty) {
    UniqueFd writer;
    UniqueFd reader(openPipeEnd(writer));
    EXPECT_EQ(reader.close(), 0);
    EXPECT_FALSE(reader.valid());
    EXPECT_EQ(reader.close(), 0);  // nothing left to close

    UniqueFd bogus(1 << 28);  // never a real descriptor here
    EXPECT_EQ(bogus.close(), EBADF);
    EXPECT_FALSE(bogus.valid());

    UniqueFd negative(-5);
    EXPECT_FALSE(negative.valid());
    EXPECT_EQ(negative.get(), -1);
}

}  // namespace
}  // namespace kestrava
