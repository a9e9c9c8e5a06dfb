// What only the Redis-backed meeting has: several processes in one meeting (each an IMeeting of
// its own here, with its own connections), a server killed and restarted, writers racing for the
// newest item, hostile log entries, ACL users fenced to their meeting, keys that expire, and the
// URL form of the options. Every test runs against a real redis-server.
#include "RedisTestServer.h"
#include "TestParticipant.h"
#include "conference/RedisScripts.h"
#include "conference/RedisSequencer.h"
#include "conference/SealedRecords.h"
#include "HostUICapture.h"
#include "transport/ManualRunLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Bytes(const std::vector<CCacheEvent>& events)
{
    std::vector<std::string> bytes;
    for (const CCacheEvent& e : events) bytes.push_back(e.strBytes);
    return bytes;
}

class RedisMeeting : public ::testing::Test {
protected:
    // The meeting as one more process opens it.
    IMeeting& Open(const CRedisMeetingOptions& options)
    {
        std::string error;
        m_aMeetings.push_back(NewRedisMeeting(options, error));
        EXPECT_TRUE(m_aMeetings.back()) << error;
        return *m_aMeetings.back();
    }
    std::unique_ptr<CTestParticipant> Joined(IMeeting& meeting, unsigned userId, bool subscribe = true)
    {
        auto p = std::make_unique<CTestParticipant>(meeting, m_loop, [this] { Settle(); }, userId);
        if (subscribe) p->JoinAndSubscribe("c");
        return p;
    }
    // Turns both loops until done() holds; false after 20 s.
    bool WaitFor(const std::function<bool()>& done)
    {
        const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        for (;;) {
            while (m_loop.RunPending() > 0) {}
            if (done()) return true;
            if (g_get_monotonic_time() > deadline) return false;
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    // Everything each meeting sent is answered and delivered to its own participants; what
    // another meeting (process) reads of it is waited for with WaitFor.
    void Settle()
    {
        EXPECT_TRUE(WaitFor([this] {
            for (const auto& meeting : m_aMeetings)
                if (!IsRedisMeetingSettled(*meeting)) return false;
            return m_loop.PostedCount() == 0;
        })) << "the meetings did not settle";
    }
    // What a participant joining now finds in cache.
    std::vector<std::string> LateJoinerSees(IMeeting& meeting) { return Bytes(Joined(meeting, 99)->m_vecCache); }
    static unsigned Cache(const CTestParticipant& p) { return p.Cache(); }
    int TracesContaining(const std::string& part) const
    {
        int n = 0;
        for (const std::string& line : m_ui.Lines()) n += line.find(part) != std::string::npos;
        return n;
    }

    CHostUICapture m_ui;
    CManualRunLoop m_loop{1000.0};
    std::vector<std::unique_ptr<IMeeting>> m_aMeetings;
};

TEST_F(RedisMeeting, TwoProcessesShareIdsTheSealingKeyAndOneOrderOfPuts)
{
    CRedisMeetingOptions options = CRedisTestServer::Shared().Options(UniqueTestMeetingId());
    options.bPki = true;
    options.nTtlSeconds = 100;
    IMeeting& first = Open(options);
    IMeeting& second = Open(options);
    auto a = Joined(first, 1);
    auto b = Joined(second, 2);
    EXPECT_NE(a->AttachId(), b->AttachId());
    EXPECT_EQ(a->ResourceId(), b->ResourceId());
    ASSERT_EQ(Cache(*a), Cache(*b));
    const unsigned cache = Cache(*a);

    // What one process seals, the other opens.
    first.SendDataUnit(a->Service(), b->AttachId(), 0, "sealed text", EDataRoute::kResourceCallback,
                       RESOURCE_NOTE_TAKE, 0);
    ASSERT_TRUE(WaitFor([&] { return !b->m_vecData.empty(); }));
    std::vector<std::string> records;
    ASSERT_TRUE(SplitSealedSequence(b->m_vecData[0].strBytes.c_str(), &records));
    unsigned char* plain = nullptr;
    unsigned length = 0;
    EXPECT_EQ(b->Service()->ArmService_Decrypt(second.ConferenceHandle(), static_cast<unsigned>(records[0].size()),
                                               reinterpret_cast<const unsigned char*>(records[0].data()), &plain,
                                               &length, 0),
              0);
    EXPECT_NE(std::string(reinterpret_cast<char*>(plain), length).find("sealed text"), std::string::npos);
    b->Service()->ArmService_FreeBuffer(plain);
    // One replaces the newest item while the other starts a new one, both at once. Whichever the
    // server runs first decides, and every answer agrees with the one order it chose: the
    // replacement is refused exactly when the new item came first.
    a->Put(cache, 0, CACHE_MODE_REPLACE_NEWEST, CACHE_FLAG_BASE, "v1");
    Settle();
    const unsigned id = a->m_vecCache.back().nCacheId;
    a->Put(cache, id, CACHE_MODE_REPLACE_NEWEST, CACHE_FLAG_BASE, "from a");
    b->Put(cache, 0, CACHE_MODE_REPLACE_NEWEST, CACHE_FLAG_BASE, "from b");
    Settle();
    const bool aRefused = a->m_vecConfirms.back().nResult == ARM_REFUSED;
    EXPECT_EQ(b->m_vecConfirms.back().nResult, 0);
    EXPECT_EQ(LateJoinerSees(first), (std::vector<std::string>{"", aRefused ? "v1" : "from a", "from b"}));

    // Every key expires after the last write.
    const CRedisKeys keys(options.strMeetingId);
    const CRedisSyncContext admin = CRedisTestServer::Shared().Admin();
    std::string error;
    for (const std::string& key : {keys.strHandshake, keys.strMeta, keys.strLog, keys.Items(cache)}) {
        CRedisSyncReply ttl = RedisCommandSync(admin.get(), {"TTL", key}, error);
        ASSERT_TRUE(ttl) << error;
        EXPECT_GT(ttl->integer, 0) << key;
        EXPECT_LE(ttl->integer, 100) << key;
    }
}

TEST_F(RedisMeeting, AFirstSubscriptionHearsOnlyWhatFollowsItsAnswer)
{
    IMeeting& meeting = Open(CRedisTestServer::Shared().Options(UniqueTestMeetingId()));
    auto writer = Joined(meeting, 1);
    const unsigned cache = Cache(*writer);
    auto joining = Joined(meeting, 2, false);
    for (const std::function<int()>& step : std::vector<std::function<int()>>{
             [&] { return joining->Connect(); }, [&] { return joining->Join(); }, [&] { return joining->Attach(); },
             [&] { return joining->Enroll(); }, [&] { return joining->AllocCache("c"); }}) {
        ASSERT_EQ(step(), 0);
        Settle();
    }
    // The item and the subscription race: the item is history for the newcomer, not news.
    writer->Append(cache, "x");
    joining->Subscribe(cache);
    Settle();
    ASSERT_EQ(joining->m_vecCache.size(), 1u);
    EXPECT_EQ(joining->m_vecCache[0].nAction, CACHE_ACTION_SUBSCRIBED);
    EXPECT_EQ(joining->m_vecCache[0].nCacheId, writer->m_vecCache.back().nCacheId);
}

TEST_F(RedisMeeting, AServerKilledAndRestartedLosesNothingConfirmed)
{
    CRedisTestServer server({"--appendonly", "yes", "--appendfsync", "always"});
    const CRedisMeetingOptions options = server.Options(UniqueTestMeetingId());
    IMeeting& captions = Open(options);
    IMeeting& audience = Open(options);
    auto captioner = Joined(captions, 1);
    auto reader = Joined(audience, 2);
    const unsigned cache = Cache(*captioner);
    std::vector<std::string> lines = {""};

    for (int outage = 1; outage <= 2; ++outage) {
        const std::string confirmed = "confirmed " + std::to_string(outage);
        captioner->Append(cache, confirmed);
        Settle();
        ASSERT_EQ(captioner->m_vecConfirms.back().nResult, 0);
        // Typed while the server is gone, the first line before this process has noticed (it
        // goes out on a dead connection), the second after: both go out again once it is back.
        server.Stop(SIGKILL);
        const std::string typed = "typed while down " + std::to_string(outage);
        captioner->Append(cache, typed + "a");
        ASSERT_TRUE(WaitFor([&] { return captioner->m_vecMeetingLost.size() == 2u * outage - 1; }));
        captioner->Append(cache, typed + "b");
        ASSERT_TRUE(server.Start());
        Settle();
        lines.insert(lines.end(), {confirmed, typed + "a", typed + "b"});
    }
    // The reader is another process: it has caught up once it holds as many items.
    ASSERT_TRUE(WaitFor([&] { return reader->m_vecCache.size() >= lines.size(); }));
    for (CTestParticipant* p : {captioner.get(), reader.get()})
        EXPECT_EQ(p->m_vecMeetingLost, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(Bytes(reader->m_vecCache), lines);
    EXPECT_EQ(captioner->m_vecConfirms.size(), lines.size() - 1);
    for (const CConfirmEvent& confirm : captioner->m_vecConfirms) EXPECT_EQ(confirm.nResult, 0);
    EXPECT_EQ(LateJoinerSees(Open(options)), lines);
}

TEST_F(RedisMeeting, APutSentAgainAfterALostAnswerIsAppliedOnce)
{
    const CRedisSyncContext admin = CRedisTestServer::Shared().Admin();
    const CRedisKeys keys(UniqueTestMeetingId());
    std::string error;
    ASSERT_TRUE(RedisCommandSync(admin.get(), ScriptLoadCommands()[1], error)) << error;
    const std::vector<std::string> put = {"EVALSHA", kPutScript.Sha1(), "4", keys.strHandshake, keys.strMeta,
                                          keys.strLog, keys.Items(7), "60", "7", "1", "0", "0", "1001", "token",
                                          "1", "1", "1000", "line", "100"};
    CRedisSyncReply first = RedisCommandSync(admin.get(), put, error);
    CRedisSyncReply again = RedisCommandSync(admin.get(), put, error);
    ASSERT_TRUE(first && again) << error;
    EXPECT_EQ(std::string(again->str, again->len), std::string(first->str, first->len));
    EXPECT_EQ(RedisCommandSync(admin.get(), {"LLEN", keys.Items(7)}, error)->integer, 1);
}

TEST_F(RedisMeeting, HostileLogEntriesAndItemsAreRefusedWithATrace)
{
    const CRedisMeetingOptions options = CRedisTestServer::Shared().Options(UniqueTestMeetingId());
    IMeeting& meeting = Open(options);
    auto reader = Joined(meeting, 1);
    const std::string h = std::to_string(Cache(*reader));
    const CRedisKeys keys(options.strMeetingId);
    const std::vector<std::vector<std::string>> hostile = {
        {"k", "a", "h", h, "i", "5", "p", "1", "f", "0", "t", "1", "b", "not ours"},
        {"v", "1", "k", "a", "h", h, "i", "five", "p", "1", "f", "0", "t", "1", "b", "bad id"},
        {"v", "1", "k", "a", "h", h, "i", "5", "p", "1", "f", "0", "t", "1"},
        {"v", "1", "k", "a", "h", h, "i", "5", "p", "1", "f", "0", "t", "1e999", "b", "bad time"},
        {"v", "1", "k", "z"},
        {"v", "1", "k", "d", "p", "1", "to", "0", "r", "7", "b", "bad route"},
        {"v", "1", "k", "a", "h", h, "i", "5", "p", "1", "f", "0", "t", "1", "b",
         std::string(kMaxRedisEntryBytes + 1, 'x')},
    };
    const CRedisSyncContext admin = CRedisTestServer::Shared().Admin();
    std::string error;
    for (const std::vector<std::string>& fields : hostile) {
        std::vector<std::string> add = {"XADD", keys.strLog, "*"};
        add.insert(add.end(), fields.begin(), fields.end());
        ASSERT_TRUE(RedisCommandSync(admin.get(), add, error)) << error;
    }
    ASSERT_TRUE(RedisCommandSync(admin.get(), {"XADD", keys.strLog, "*", "v", "1", "k", "a", "h", h, "i", "6", "p",
                                               "1", "f", "0", "t", "1", "b", "good"},
                                 error));
    ASSERT_TRUE(WaitFor([&] { return reader->m_vecCache.size() == 2; }));
    EXPECT_EQ(Bytes(reader->m_vecCache), (std::vector<std::string>{"", "good"}));
    EXPECT_EQ(TracesContaining("log entry"), static_cast<int>(hostile.size()));

    // The stored history: an item without its numbers is left out, the others arrive.
    for (const char* item : {"6:1:1:1:good", "no numbers", "7:1:1:1:newest"})
        ASSERT_TRUE(RedisCommandSync(admin.get(), {"RPUSH", keys.Items(Cache(*reader)), item}, error));
    reader->Subscribe(Cache(*reader));
    Settle();
    EXPECT_EQ(Bytes(reader->m_vecCache), (std::vector<std::string>{"", "good", "good", "newest"}));
    EXPECT_EQ(TracesContaining("stored item"), 1);
}

TEST_F(RedisMeeting, AclUsersReachTheirMeetingOnlyAndReadersCannotPut)
{
    CRedisTestServer& server = CRedisTestServer::Shared();
    const CRedisMeetingOptions admin = server.Options(UniqueTestMeetingId());
    CRedisMeetingCredentials credentials;
    std::string error;
    ASSERT_TRUE(CreateRedisMeeting(admin, credentials, error)) << error;
    EXPECT_FALSE(CreateRedisMeeting(admin, credentials, error));  // exists already
    CRedisMeetingOptions writerOptions = admin;
    writerOptions.strUser = credentials.strWriterUser;
    writerOptions.strPassword = credentials.strWriterPassword;
    CRedisMeetingOptions readerOptions = admin;
    readerOptions.strUser = credentials.strReaderUser;
    readerOptions.strPassword = credentials.strReaderPassword;

    auto writer = Joined(Open(writerOptions), 1);
    auto reader = Joined(Open(readerOptions), 2);  // a reader's handshake needs no more
    const unsigned cache = Cache(*writer);
    writer->Append(cache, "caption");
    Settle();
    reader->Append(cache, "forged");
    Settle();
    EXPECT_EQ(Bytes(writer->m_vecCache), (std::vector<std::string>{"", "caption"}));
    ASSERT_EQ(reader->m_vecConfirms.size(), 1u);
    EXPECT_EQ(reader->m_vecConfirms[0].nResult, ARM_REFUSED);
    EXPECT_EQ(reader->m_vecCache.back().nResult, ARM_REFUSED);
    reader->PutNoHandle(cache, CACHE_FLAG_BASE);  // resynchronising only reads
    Settle();
    EXPECT_EQ(reader->m_vecCache.back().nAction, CACHE_ACTION_SUBSCRIBED);
    EXPECT_EQ(reader->m_vecCache.back().nCacheId, writer->m_vecCache.back().nCacheId);

    // Neither user reaches another meeting's keys, by the meeting or by hand.
    for (CRedisMeetingOptions options : {writerOptions, readerOptions}) {
        options.strMeetingId = UniqueTestMeetingId();
        EXPECT_FALSE(NewRedisMeeting(options, error)) << options.strUser;
        const CRedisSyncContext direct = ConnectRedisSync(options, error);
        ASSERT_TRUE(direct) << error;
        const std::string other = CRedisKeys(options.strMeetingId).strHandshake;
        EXPECT_FALSE(RedisCommandSync(direct.get(), {"HGETALL", other}, error));
        EXPECT_FALSE(RedisCommandSync(direct.get(), {"HSET", other, "n:c", "1"}, error));
    }

    ASSERT_TRUE(DeleteRedisMeeting(admin, error)) << error;
    EXPECT_FALSE(ConnectRedisSync(writerOptions, error));
    const CRedisSyncContext direct = server.Admin();
    CRedisSyncReply left = RedisCommandSync(direct.get(), {"KEYS", CRedisKeys(admin.strMeetingId).strPrefix + "*"}, error);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->elements, 0u);
}

// The two connections race; whatever order their news arrives in, entries and answers come out
// by position. Script: s a command sent, rN entry N read, aN an answer at N, p pump.
TEST(RedisSequencer, EntriesAndAnswersComeOutByPosition)
{
    struct {
        const char* pszScript;
        const char* pszOrder;
    } const cases[] = {
        {"s r2 p a1 p", "a1 e2"},           // an entry waits while an earlier answer may come
        {"s a3 r1 r2 p r3 p", "e1 e2 e3 a3"},  // an answer waits for the entries up to it
        {"s r2 r3 p a2 p", "e2 a2 e3"},     // and goes before the entries after it
        {"s s r2 p a1 a0 p", "a1 a0 e2"},   // an answer about the past acts at once
        {"r1 p s r2 p", "e1"},              // held while the command is out
    };
    for (const auto& c : cases) {
        CLogSequencer sequencer(CStreamId{});
        std::string order;
        std::istringstream script(c.pszScript);
        for (std::string op; script >> op;) {
            const CStreamId at{op.size() > 1 ? std::stoull(op.substr(1)) : 0, 0};
            CLogEvent event;
            event.id = at;
            if (op[0] == 's') sequencer.Sent();
            if (op[0] == 'r') sequencer.Read(at, &event);
            if (op[0] == 'a') sequencer.Answered(at, [&order, op] { order += " " + op; });
            if (op[0] == 'p')
                sequencer.Pump([&order](const CLogEvent& e) { order += " e" + std::to_string(e.id.nMs); });
        }
        EXPECT_EQ(order.substr(order.empty() ? 0 : 1), c.pszOrder) << c.pszScript;
    }
}

TEST(RedisUrl, ReadsTheServerAndTheCredentials)
{
    struct {
        const char* pszUrl;
        bool bOk;
        const char* pszName;  // RedisServerName afterwards
        const char* pszUser;
        const char* pszPassword;
    } const cases[] = {
        {"redis://example.org", true, "example.org:6379", "", ""},
        {"redis://w:secret@10.0.0.2:6380/", true, "10.0.0.2:6380", "w", "secret"},
        {"unix:///run/redis.sock", true, "/run/redis.sock", "", ""},
        {"redis://[::1]:6380", true, "::1:6380", "", ""},
        {"redis://host:0", false, "", "", ""},
        {"redis://host:70000", false, "", "", ""},
        {"redis://:x@", false, "", "", ""},
        {"unix://relative.sock", false, "", "", ""},
        {"http://host", false, "", "", ""},
    };
    for (const auto& c : cases) {
        CRedisMeetingOptions options;
        std::string error;
        EXPECT_EQ(ParseRedisUrl(c.pszUrl, options, error), c.bOk) << c.pszUrl;
        if (!c.bOk) {
            EXPECT_NE(error.find(c.pszUrl), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(RedisServerName(options), c.pszName);
        EXPECT_EQ(options.strUser, c.pszUser);
        EXPECT_EQ(options.strPassword, c.pszPassword);
    }
}

}  // namespace
