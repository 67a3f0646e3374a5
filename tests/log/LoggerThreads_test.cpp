// label: log
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "log/Logger.h"
#include "text/StringBuffer.h"

namespace {

size_t countOf(const std::string& s, const std::string& needle) {
    size_t n = 0;
    for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + needle.size())) ++n;
    return n;
}

// Writers and readers share one Logger: every entry must arrive whole and
// every rendering must see a consistent tree.
TEST(LoggerThreads, ConcurrentWritersAndReaders) {
    const int kWriters = 6;
    const int kEntries = 400;
    Logger log;
    log.EnterContext("Shared");

    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&log, w] {
            const std::string tag = "writer " + std::to_string(w);
            for (int i = 0; i < kEntries; ++i) {
                log.LogDataLong(tag.c_str(), i);
                log.LogInfo("tick");
            }
        });
    }
    threads.emplace_back([&log] {
        for (int i = 0; i < 50; ++i) {
            StringBuffer sb;
            log.GetXml(sb);
            const std::string x(sb.getString(), sb.getSize());
            const std::string head = "<PelmoraLog>\r\n<Shared>\r\n";
            const std::string tail = "</Shared>\r\n</PelmoraLog>\r\n";
            ASSERT_GE(x.size(), head.size() + tail.size());
            EXPECT_EQ(x.substr(0, head.size()), head);
            EXPECT_EQ(x.substr(x.size() - tail.size()), tail);
        }
    });
    for (std::thread& t : threads) t.join();
    log.LeaveContext();

    StringBuffer sb;
    log.GetText(sb);
    const std::string out(sb.getString(), sb.getSize());
    EXPECT_EQ(countOf(out, "    tick\r\n"), size_t(kWriters * kEntries));
    for (int w = 0; w < kWriters; ++w) {
        const std::string tag = "    writer_" + std::to_string(w) + ": ";
        EXPECT_EQ(countOf(out, tag), size_t(kEntries)) << w;
        // One writer's entries keep their order.
        size_t at = 0;
        for (int i = 0; i < kEntries; ++i) {
            at = out.find(tag + std::to_string(i) + "\r\n", at);
            ASSERT_NE(at, std::string::npos) << w << " " << i;
        }
    }
}

}  // namespace
