// The event stand-in: what a sent event leaves in the event log, and that concurrent senders in several threads
// and processes each leave whole lines.
#include "beaconix/beaconix.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/device_fixture.h"

namespace {

using otp_test::DeviceTest;

// Splits the whole event log into lines. An empty log gives an empty list.
std::vector<std::string> EventLines(const otp_test::DeviceRoot& device) {
    otp_test::Bytes bytes = otp_test::ReadFileBytes(device.Under("/data/log/beaconix/events.jsonl"));
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // getline accepts a last line without its newline, so a cut-off line would go unnoticed
    // without this check. back() needs a non-empty string.
    if (!text.empty()) {
        EXPECT_EQ(text.back(), '\n') << "the last line is not whole";
    }
    return lines;
}

class BeaconixTest : public DeviceTest {};

TEST_F(BeaconixTest, SentEventIsOneJsonLineWithEachParameterInOrder) {
    BeaconixEvent* event = beaconix_create_eventobj(918009004);
    ASSERT_NE(event, nullptr);
    beaconix_set_param_string_v2(event, "MODULECODE", "M010");
    beaconix_set_param_integer_v2(event, "RESULT", 131072);
    // The lowest 64-bit value has no positive counterpart, so a formatter that negates first and
    // prints the digits afterwards would overflow on it.
    beaconix_set_param_integer_v2(event, "MIN", INT64_MIN);
    // An empty value is kept as "", unlike a null one, which drops the parameter.
    beaconix_set_param_string_v2(event, "EMPTY", "");
    beaconix_send_event(event);
    beaconix_destroy_eventobj(event);

    std::vector<std::string> lines = EventLines(device_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "{\"id\":918009004,\"params\":["
              "{\"key\":\"MODULECODE\",\"kind\":\"string\",\"value\":\"M010\"},"
              "{\"key\":\"RESULT\",\"kind\":\"integer\",\"value\":131072},"
              "{\"key\":\"MIN\",\"kind\":\"integer\",\"value\":-9223372036854775808},"
              "{\"key\":\"EMPTY\",\"kind\":\"string\",\"value\":\"\"}]}");
}

TEST_F(BeaconixTest, StringsAreEscapedForJson) {
    struct Case {
        const char* raw;
        const char* json;
    };
    const Case cases[] = {
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nbreak\t\x01\x1f\x7f", "\"line\\u000abreak\\u0009\\u0001\\u001f\\u007f\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xb7\""},
        // Not UTF-8: a lone continuation byte, a truncated sequence, an overlong form, a surrogate, 0xFF.
        {"\x80|\xc3|\xc0\xaf|\xed\xa0\x80|\xff", "\"\\u0080|\\u00c3|\\u00c0\\u00af|\\u00ed\\u00a0\\u0080|\\u00ff\""},
    };
    for (const Case& c : cases) {
        BeaconixEvent* event = beaconix_create_eventobj(7);
        ASSERT_NE(event, nullptr);
        // Key and value get the same text, so the escaping of both is tested.
        beaconix_set_param_string_v2(event, c.raw, c.raw);
        beaconix_send_event(event);
        beaconix_destroy_eventobj(event);
    }
    std::vector<std::string> lines = EventLines(device_);
    // Fatal, because the loop below uses the line number as an index into `cases`.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string json = cases[i].json;
        EXPECT_EQ(lines[i], "{\"id\":7,\"params\":[{\"key\":" + json + ",\"kind\":\"string\",\"value\":" + json + "}]}")
            << "case " << i;
    }
}

// Destroying an event does not send it, and sending does not use it up: the second send of the
// same object must leave an identical line.
TEST_F(BeaconixTest, OnlySendingWritesAndEachSendWritesOneLine) {
    BeaconixEvent* unsent = beaconix_create_eventobj(1);
    ASSERT_NE(unsent, nullptr);
    beaconix_set_param_string_v2(unsent, "K", "V");
    beaconix_destroy_eventobj(unsent);
    EXPECT_TRUE(EventLines(device_).empty());

    BeaconixEvent* event = beaconix_create_eventobj(2);
    ASSERT_NE(event, nullptr);
    beaconix_send_event(event);
    beaconix_send_event(event);
    beaconix_destroy_eventobj(event);
    std::vector<std::string> lines = EventLines(device_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"id\":2,\"params\":[]}");
    EXPECT_EQ(lines[1], lines[0]);
}

// A null event makes the call do nothing. A null key or value drops just that parameter, so the
// event itself is still sent, with an empty list.
TEST_F(BeaconixTest, NullArgumentsAreIgnored) {
    beaconix_set_param_string_v2(nullptr, "K", "V");
    beaconix_set_param_integer_v2(nullptr, "K", 1);
    beaconix_send_event(nullptr);
    beaconix_destroy_eventobj(nullptr);
    BeaconixEvent* event = beaconix_create_eventobj(3);
    ASSERT_NE(event, nullptr);
    beaconix_set_param_string_v2(event, nullptr, "V");
    beaconix_set_param_string_v2(event, "K", nullptr);
    beaconix_set_param_integer_v2(event, nullptr, 1);
    beaconix_send_event(event);
    beaconix_destroy_eventobj(event);
    std::vector<std::string> lines = EventLines(device_);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "{\"id\":3,\"params\":[]}");
}

// Senders differ by id; every event carries its sender and sequence number and a long filler, so a line split
// by another sender's write would show as a malformed line or a missing or doubled event.
void SendTaggedEvents(uint32_t sender, int count, const std::string& filler) {
    for (int seq = 0; seq < count; ++seq) {
        BeaconixEvent* event = beaconix_create_eventobj(sender);
        // No assertion here, since this also runs in forked children and in threads. A skipped
        // event is caught later by the line count.
        if (event == nullptr)
            continue;
        beaconix_set_param_integer_v2(event, "SEQ", seq);
        beaconix_set_param_string_v2(event, "FILLER", filler.c_str());
        beaconix_send_event(event);
        beaconix_destroy_eventobj(event);
    }
}

// Eight senders, four processes with ids 100 to 103 and four threads with ids 200 to 203, write
// 100 events each to one log. Afterwards the log must hold 800 whole lines with 800 different
// pairs of sender and sequence number.
TEST_F(BeaconixTest, ConcurrentSendersInThreadsAndProcessesLeaveWholeLines) {
    constexpr int kProcesses = 4;
    constexpr int kThreads = 4;
    constexpr int kEvents = 100;
    // Makes each line longer than 8 KiB, so that a line written in several pieces has a real
    // chance of being torn by another sender.
    const std::string filler(8192, 'x');

    // Children are forked before any thread starts, then run alongside the threads.
    std::vector<pid_t> children;
    // A child forked from a process with running threads gets only the forking thread, and a lock
    // held by another thread at that moment would stay locked in it for good.
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SendTaggedEvents(100 + p, kEvents, filler);
            // Ends the child at once. Returning would run the rest of this test a second time, and
            // exit() would flush stdio buffers copied from the parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(SendTaggedEvents, 200 + t, kEvents, filler);
    for (auto& thread : threads)
        thread.join();
    // The children must have ended before the log is read, or their last lines could be missing.
    // The status check catches a child that was killed by a signal.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::string> lines = EventLines(device_);
    ASSERT_EQ(lines.size(), static_cast<size_t>((kProcesses + kThreads) * kEvents));
    std::set<std::pair<unsigned, int>> seen;
    const std::string tail = ",\"kind\":\"string\",\"value\":\"" + filler + "\"}]}";
    for (const std::string& line : lines) {
        unsigned sender = 0;
        int seq = -1;
        int consumed = 0;
        // %n stores how many characters were read and is not counted in sscanf's result, so two
        // fields is a full match. If the text after the number differs, the result is still 2 but
        // `consumed` stays 0, and the comparison below fails on the whole line.
        static const char kHead[] = "{\"id\":%u,\"params\":[{\"key\":\"SEQ\",\"kind\":\"integer\",\"value\":%d}%n";
        int fields = sscanf(line.c_str(), kHead, &sender, &seq, &consumed);
        ASSERT_EQ(fields, 2) << line.substr(0, 80);
        // Compares everything after the head, filler included, so bytes of another line mixed in
        // anywhere are found.
        EXPECT_EQ(line.substr(static_cast<size_t>(consumed)), ",{\"key\":\"FILLER\"" + tail);
        // insert() reports false in `second` for a pair already present. Together with the line
        // count this shows that no event stands in for a missing one.
        EXPECT_TRUE(seen.insert({sender, seq}).second) << "doubled event " << sender << "/" << seq;
    }
    EXPECT_EQ(seen.size(), lines.size());
}

}  // namespace
