#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

#include "arguments.h"
#include "commands.h"
#include "input.h"
#include "lsp_cancellation.h"
#include "lsp_framing.h"
#include "lsp_jsonrpc.h"
#include "lsp_server.h"

namespace tombolix {

namespace {

constexpr const char* LSP_HELP = R"(usage: tombolix lsp

A language server for pickup files, over standard input and output (the Language Server
Protocol, 3.17): the findings of 'tombolix check' as diagnostics while a file is edited, the
definition, references and highlights of a list, the outline, folding, semantic tokens, hovers,
completion of list names and entry numbers, and fixes for "Max". An editor starts it; see
README for the settings of a few.

Options:
    --help, -h   this text
)";

// Diagnostics wait until the editor has been quiet this long, so that typing does not check the
// file at every key.
constexpr auto DEBOUNCE = std::chrono::milliseconds(150);

// How long diagnostics wait, past DEBOUNCE, for a message that is coming in: longer than a
// document of a few MiB takes to come and be parsed, even in a sanitizer's build, and short
// enough that an editor that stops in the middle of a message does not hold them back.
constexpr auto COMING_WAIT = std::chrono::seconds(1);

// The messages that the reading thread has read, for the main thread. The reading thread waits
// while their bodies held more than INBOX_BYTES, so that an editor that sends faster than the
// server answers cannot fill the memory.
constexpr std::size_t INBOX_BYTES = 2 * LSP_MESSAGE_CAPACITY;

struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::condition_variable taken;
    std::deque<LspIncoming> messages;
    std::size_t bytes = 0;
    bool ended = false;
    // Whether the reading thread is taking in a message that is not yet in the inbox: one whose
    // bytes have come, or that it is parsing. It may be an edit, so diagnostics wait for it as
    // they wait for the messages in the inbox.
    bool reading = false;
    LspCancellations cancellations;
};

// Marks the reading thread as taking in a message, until it is in the inbox or dropped.
class Reading {
public:
    Reading(Inbox& inbox, bool reading) : inbox_(inbox) { Mark(reading); }
    ~Reading() { Mark(false); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    void Mark(bool reading) {
        const std::lock_guard<std::mutex> lock(inbox_.mutex);
        inbox_.reading = reading;
        inbox_.arrived.notify_one();
    }

private:
    Inbox& inbox_;
};

// Reads and parses the messages, so that the main thread only answers them. A cancellation is
// noted at once, for a request that waits in the inbox or is being answered.
void ReadMessages(Inbox& inbox) {
    LspReader reader(std::cin);
    for (;;) {
        // Bytes that are here already begin the next message; without them, the read waits for
        // the editor, which is quiet until they come.
        Reading reading(inbox, std::cin.rdbuf()->in_avail() > 0);
        std::optional<LspFrame> frame = reader.Next();
        if (!frame) {
            break;
        }
        reading.Mark(true);
        LspIncoming incoming = ReadLspIncoming(reader, std::move(*frame));
        if (incoming.message && inbox.cancellations.Cancel(*incoming.message)) {
            continue;
        }
        if (incoming.message && incoming.message->kind == LspMessage::Kind::Request) {
            inbox.cancellations.Queued(incoming.message->id);
        }
        std::unique_lock<std::mutex> lock(inbox.mutex);
        inbox.taken.wait(lock, [&] { return inbox.bytes < INBOX_BYTES; });
        inbox.bytes += incoming.bytes;
        inbox.messages.push_back(std::move(incoming));
        inbox.arrived.notify_one();
    }
    const std::lock_guard<std::mutex> lock(inbox.mutex);
    inbox.ended = true;
    inbox.arrived.notify_one();
}

// Called by the main thread only: it is the one writer of standard output.
void Send(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        WriteLspFrame(std::cout, message);
    }
}

// Ends the process with `status`. The reading thread may still be waiting for input, so the
// process ends without running the destructors of the standard streams it uses.
[[noreturn]] void End(int status) {
    std::cout.flush();
    std::_Exit(status);
}

}  // namespace

bool HasLanguageServer() {
    return true;
}

int LspCommand(const std::vector<std::string>& words) {
    const Arguments arguments = ParseArguments(words, {});
    if (arguments.help) {
        std::cout << LSP_HELP;
        return 0;
    }
    if (arguments.error || !arguments.operands.empty()) {
        return Complain("lsp: " + arguments.error.value_or("takes no operands") +
                            " (see 'tombolix lsp --help')",
                        2);
    }
    UseBinaryStandardStreams();
    std::ios::sync_with_stdio(false);
    // Untied, a read of standard input does not flush standard output, which would make the
    // reading thread a second writer of it, racing the main thread.
    std::cin.tie(nullptr);
    Inbox inbox;
    // Never joined but at the end of input: End leaves the process with the thread still
    // waiting for input otherwise.
    std::thread reader(ReadMessages, std::ref(inbox));
    LspServer server;
    // When the last edit came: its diagnostics go out once the edits pause for DEBOUNCE, whatever
    // else the editor asks in the meantime.
    auto lastEdit = std::chrono::steady_clock::now();
    // When the pause ends while a message is coming in, the diagnostics wait for it, up to
    // COMING_WAIT, as it may be another edit, and it is answered first; but once only after each
    // edit, so that a stream of requests cannot hold them back.
    bool waitedForComing = false;
    bool takeComing = false;
    for (;;) {
        std::unique_lock<std::mutex> lock(inbox.mutex);
        const auto ready = [&] { return !inbox.messages.empty() || inbox.ended; };
        const bool takeNow = std::exchange(takeComing, false) && !inbox.messages.empty();
        if (server.changed.empty()) {
            inbox.arrived.wait(lock, ready);
        } else if (!takeNow && (!inbox.arrived.wait_until(lock, lastEdit + DEBOUNCE, ready) ||
                                std::chrono::steady_clock::now() >= lastEdit + DEBOUNCE)) {
            if (inbox.reading && inbox.messages.empty() && !waitedForComing) {
                inbox.arrived.wait_for(lock, COMING_WAIT,
                                       [&] { return ready() || !inbox.reading; });
                waitedForComing = takeComing = true;
                continue;
            }
            lock.unlock();
            Send(PublishDiagnostics(server));
            continue;
        }
        if (inbox.messages.empty()) {
            // The reading thread has ended, or is ending: the process ends after it, as Wine
            // kills a process whose threads end at the same time instead of letting it exit.
            lock.unlock();
            reader.join();
            End(server.state == LspServer::State::ShutDown ? 0 : 1);
        }
        LspIncoming incoming = std::move(inbox.messages.front());
        inbox.messages.pop_front();
        inbox.bytes -= incoming.bytes;
        inbox.taken.notify_one();
        lock.unlock();
        if (!incoming.message) {
            Send({LspMessageText(incoming.refusal)});
            continue;
        }
        const LspMessage& message = *incoming.message;
        const std::size_t edits = server.edits;
        const bool isRequest = message.kind == LspMessage::Kind::Request;
        Send(HandleLspMessage(server, message, [&] {
            return isRequest && inbox.cancellations.Cancelled(message.id);
        }));
        if (isRequest) {
            inbox.cancellations.Answered(message.id);
        }
        if (server.edits != edits) {
            lastEdit = std::chrono::steady_clock::now();
            waitedForComing = false;
        }
        if (server.exited) {
            End(server.state == LspServer::State::ShutDown ? 0 : 1);
        }
    }
}

}  // namespace tombolix
