/*
 * Crashes a helper program in child processes and checks the record each one leaves, then checks
 * what the next launch does with such a record. The crash would end the test process, so a child
 * dies in its place and the parent looks at its wait status and at the pending file. The first
 * tests read that file back as JSON. The later ones pass it to sendPendingReport with a local fake
 * service and compare the received form, the log lines and the file's absence, writing the record
 * by hand where its content matters more than a real crash.
 */
#include "app/crash_reporter.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QFileInfo>
#include <csignal>
#include <nlohmann/json.hpp>

#include "app/web_service.h"
#include "platform/linux/ini_user_defaults.h"
#include "support/debug_log_lines.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace skimbolt {
namespace {

using nlohmann::json;
using testing::FakeService;
using testing::readFile;
using testing::writeFile;
using Pairs = std::vector<FakeService::Pair>;

// Runs the crash trigger in a child process; the signal that ended it, 0 when none did.
int crashChild(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {SKIMBOLT_CRASH_TRIGGER};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers refer into the strings of `all`, so `all` must be complete before the loop
    // and stay unchanged until the spawn. The null pointer at the end tells posix_spawn where the
    // list stops.
    std::vector<char*> argv;
    for (auto& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The child gets this process's environment, so variables set by a test hold there too. A
    // failed spawn or wait gives -1, which equals no signal number and therefore fails a
    // comparison with the expected one.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

json pendingRecord() {
    const QByteArray bytes = readFile(CrashReporter::pendingCrashURL());
    // The last argument turns parse exceptions off: empty or broken text gives a discarded value,
    // for which is_object() is false.
    return json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

class CrashCaptureTest : public testing::TempHomeTest {};

TEST_F(CrashCaptureTest, FatalSignalsLeaveARecordAndStillEndTheProcess) {
    const struct {
        const char* mode;
        int signal;
    } cases[] = {
        {"segv", SIGSEGV}, {"segv-raise", SIGSEGV}, {"overflow", SIGSEGV}, {"abort", SIGABRT},
        {"ill", SIGILL},   {"fpe", SIGFPE},         {"bus", SIGBUS},       {"trap", SIGTRAP},
    };
    for (const auto& c : cases) {
        // Three cases in a row end with SIGSEGV and their records differ in the stack at most, so
        // a file left by the case before could pass for this one's.
        QFile::remove(CrashReporter::pendingCrashURL());
        EXPECT_EQ(crashChild({c.mode}), c.signal) << c.mode;
        json record = pendingRecord();
        // The frames where the signal came from, named as an exception's are, the
        // handler's own left out.
        const QStringList stack =
            QString::fromStdString(record.value("stack", std::string())).split('\n');
        EXPECT_GE(stack.size(), 1) << c.mode;
        EXPECT_LE(stack.size(), CrashReporter::kStackEntries) << c.mode;
        // An empty stack splits into one empty entry, which lacks "[0x", so this loop also fails a
        // record without frames.
        for (const QString& frame : stack) {
            EXPECT_TRUE(frame.contains(QLatin1String("[0x")))
                << c.mode << ": " << frame.toStdString();
            EXPECT_FALSE(frame.contains(QLatin1String("onFatalSignal"))) << c.mode;
        }
        // Here the fault is in the trigger's own code, so its first frame must name that program.
        // A signal raised through the C library can have a library frame on top, so the other
        // modes are not held to this.
        if (QLatin1String(c.mode) == QLatin1String("segv") && !stack.isEmpty()) {
            EXPECT_TRUE(stack.first().contains(QLatin1String("crash_trigger")))
                << stack.first().toStdString();
        }
        // Addresses and frames vary from build to build. With the stack taken out, the rest is
        // compared as a whole, which also fails on an additional key.
        record.erase("stack");
        EXPECT_EQ(record, (json{{"type", "signal"},
                                {"name", "signal " + std::to_string(c.signal)},
                                {"reason", ""}}))
            << c.mode << ": " << record.dump();
    }
    // Compared as bytes, not as parsed JSON: the keys are in alphabetical order, and without
    // frames "stack" is still there as an empty text.
    EXPECT_EQ(CrashReporter::signalRecord(SIGSEGV),
              R"({"name":"signal 11","reason":"","stack":"","type":"signal"})");
}

TEST_F(CrashCaptureTest, AnUncaughtExceptionIsRecordedWithItsReasonAndStack) {
    // std::terminate ends in abort, so the child dies of SIGABRT although the cause was an
    // exception. The record must still be the exception's, not one of the signal that followed it.
    EXPECT_EQ(crashChild({"throw", "bad + & = input"}), SIGABRT);
    const json record = pendingRecord();
    ASSERT_TRUE(record.is_object()) << readFile(CrashReporter::pendingCrashURL()).toStdString();
    EXPECT_EQ(record["type"], "exception");
    EXPECT_EQ(record["name"], "std::runtime_error");
    EXPECT_EQ(record["reason"], "bad + & = input");
    const QStringList stack =
        QString::fromStdString(record["stack"].get<std::string>()).split('\n');
    // An exact count, unlike the range allowed for signals: the child's stack at the throw has to
    // be deep enough to fill all the entries.
    EXPECT_EQ(stack.size(), CrashReporter::kStackEntries) << record["stack"];

    // A thrown int has no what(), so the type's name is recorded and the reason stays empty. The
    // earlier record is still in place here and has to be replaced.
    EXPECT_EQ(crashChild({"throw-int"}), SIGABRT);
    EXPECT_EQ(pendingRecord()["name"], "int");
    EXPECT_EQ(pendingRecord()["reason"], "");
}

// The two crashes go through different handlers, terminate first and then SIGFPE (8), and both
// write the same path. A leftover ".tmp" would mean that the finished record was not renamed into
// place.
TEST_F(CrashCaptureTest, TheLaterOfTwoCrashesStays) {
    crashChild({"throw", "first"});
    crashChild({"fpe"});
    EXPECT_EQ(pendingRecord()["name"], "signal 8");
    EXPECT_FALSE(QFileInfo::exists(CrashReporter::pendingCrashURL() + ".tmp"));
}

// Of the 30 entries, "frame 0" to "frame 13" remain. A stack of one entry comes out as "a", with
// no padding and no line feed at its end.
TEST(ExceptionRecordTest, KeepsTheFirstFourteenStackEntries) {
    QStringList stack;
    for (int i = 0; i < 30; ++i) stack << QString("frame %1").arg(i);
    const QByteArray bytes = CrashReporter::exceptionRecord("E", "", stack);
    const json record = json::parse(bytes.toStdString());
    EXPECT_EQ(record["stack"], stack.mid(0, 14).join('\n').toStdString());
    EXPECT_EQ(record["reason"], "");
    EXPECT_EQ(json::parse(CrashReporter::exceptionRecord("E", "r", {"a"}).toStdString())["stack"],
              "a");
}

class CrashReportTest : public testing::TempHomeTest {
protected:
    // The two texts are the app's version and build, which arrive as the form fields "v" and "b".
    void send(bool enabled = true) {
        CrashReporter::sendPendingReport(enabled, defaults, web, {"1.4.2", "57"});
    }
    bool pendingExists() const { return QFileInfo::exists(CrashReporter::pendingCrashURL()); }

    FakeService service;
    IniUserDefaults defaults;
    WebService web;
};

TEST_F(CrashReportTest, ACrashIsPostedAtTheNextStartAndTheFileRemovedAtOnce) {
    defaults.setString("sk.install.id", "ID-1");
    ASSERT_EQ(crashChild({"segv"}), SIGSEGV);
    ASSERT_TRUE(pendingExists());
    // The record has to be read before send(), which removes the file.
    const std::string stack = pendingRecord()["stack"].get<std::string>();
    EXPECT_FALSE(stack.empty());

    send();
    EXPECT_FALSE(pendingExists());  // before any reply
    const auto requests = service.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/crash.php");
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    // Pairs is a vector, so the order of the fields is checked along with their values; later
    // tests rely on it when they pick a field by index.
    EXPECT_EQ(requests[0].form, (Pairs{{"id", "ID-1"},
                                       {"v", "1.4.2"},
                                       {"b", "57"},
                                       {"e", "summit"},
                                       {"type", "signal"},
                                       {"name", "signal 11"},
                                       {"reason", ""},
                                       {"stack", QString::fromStdString(stack)}}));
    EXPECT_EQ(testing::debugLogLines(), QStringList{"crash: reporting signal from previous run"});
}

// "+", "&", "=" and the space all have a meaning in a form body, and the stack holds line feeds,
// so each has to be escaped to come back unchanged.
TEST_F(CrashReportTest, ReasonsAndStacksArriveIntact) {
    defaults.setString("sk.install.id", "ID-1");
    crashChild({"throw", "a+b & c=d\u00e9"});
    const json record = pendingRecord();
    send();
    const auto requests = service.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].form.at(6), (FakeService::Pair{"reason", "a+b & c=d\u00e9"}));
    EXPECT_EQ(requests[0].form.at(7).second.toStdString(), record["stack"].get<std::string>());
}

TEST_F(CrashReportTest, UnsentCasesStillRemoveTheFile) {
    // The first two cases hold a good record that must not be sent. The others fail on the
    // content: broken JSON, JSON that is no object, a value that is no text, and no bytes.
    const struct {
        const char* name;
        QByteArray content;
        bool enabled;
        bool withID;
    } cases[] = {
        {"reports off", CrashReporter::signalRecord(SIGSEGV), false, true},
        {"no install id", CrashReporter::signalRecord(SIGSEGV), true, false},
        {"not JSON", "{\"type\":", true, true},
        {"an array", "[\"signal\"]", true, true},
        {"a number inside", R"({"type":"signal","name":11})", true, true},
        {"a nested object", R"({"type":"signal","stack":{}})", true, true},
        {"empty", "", true, true},
    };
    for (const auto& c : cases) {
        if (c.withID)
            defaults.setString("sk.install.id", "ID-1");
        else
            defaults.remove("sk.install.id");
        writeFile(CrashReporter::pendingCrashURL(), c.content);
        send(c.enabled);
        EXPECT_FALSE(pendingExists()) << c.name;
        EXPECT_FALSE(defaults.string("sk.install.id") && !c.withID) << "no identifier is made";
    }
    // A refused record leaves no log line either, so the "reporting" line stands for a report that
    // was really handed on.
    EXPECT_TRUE(testing::debugLogLines().isEmpty());

    // The one report that is sent afterwards is the only request the service saw.
    defaults.setString("sk.install.id", "ID-2");
    // Requests arrive some time after send() returns, so checking for none right away could miss a
    // late one. Waiting for one more report, marked by ID-2, shows that no ID-1 request came
    // before it. Missing keys are no error: the type is sent as an empty text and logged as "?".
    writeFile(CrashReporter::pendingCrashURL(), R"({"name":"only a name"})");
    send();
    const auto requests = service.waitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(requests[0].form.at(0), (FakeService::Pair{"id", "ID-2"}));
    EXPECT_EQ(requests[0].form.at(4), (FakeService::Pair{"type", ""}));
    EXPECT_EQ(requests[0].form.at(5), (FakeService::Pair{"name", "only a name"}));
    EXPECT_EQ(testing::debugLogLines(), QStringList{"crash: reporting ? from previous run"});
}

// The log line is written although the connection fails, and the file is gone by then, so the
// report is not tried again at a later launch.
TEST_F(CrashReportTest, AnUnreachableServiceLosesTheReportButNotTheLaunch) {
    defaults.setString("sk.install.id", "ID-1");
    setenv("SKIMBOLT_SERVICE_BASE", "http://127.0.0.1:1", 1);  // nothing listens there
    writeFile(CrashReporter::pendingCrashURL(), CrashReporter::signalRecord(SIGBUS));
    send();
    EXPECT_FALSE(pendingExists());
    EXPECT_EQ(testing::debugLogLines(), QStringList{"crash: reporting signal from previous run"});
}

TEST_F(CrashReportTest, NothingPendingNothingHappens) {
    defaults.setString("sk.install.id", "ID-1");
    send();
    EXPECT_TRUE(testing::debugLogLines().isEmpty());
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace skimbolt
