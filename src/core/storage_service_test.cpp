#include "core/storage_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

#include "core/config_codec.h"
#include "support/debug_log_lines.h"
#include "support/temp_home.h"

namespace skimbolt {
namespace {

using skimbolt::testing::readFile;
using skimbolt::testing::TempHomeTest;
using skimbolt::testing::writeFile;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

AppConfiguration fullConfiguration() {
    AppConfiguration c;
    c.version = 3;
    c.launchAtLogin = true;
    c.menuBarIconName = "bolt.fill";
    ShortcutItem tab;
    tab.id = QUuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    tab.name = "Docs \"main\" / ✓";
    tab.targetPath = "https://example.com/a/b?q=1";
    tab.targetType = ShortcutItem::TargetType::browserTab;
    tab.keyCombo = KeyCombo{40, KeyCombo::ModifierFlags(6)};
    tab.sortOrder = (int64_t(1) << 53) + 1;
    tab.createdAt = QDateTime::fromString("2025-03-01T08:15:30Z", Qt::ISODate);
    tab.browserBundleID = "com.google.Chrome";
    ShortcutItem file;
    file.id = QUuid::createUuid();
    file.name = "Notes";
    file.targetPath = "/home/u/notes.txt";
    file.bookmarkData = QByteArray("\x00\x01\xfe\xff", 4);
    file.hideKeyCombo = KeyCombo{65535, KeyCombo::ModifierFlags(0xFFFFFFFF)};
    file.sortOrder = -7;
    file.createdAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    c.shortcuts = {tab, file};
    c.shiftToHide = false;
    c.hideModifierRaw = 2;
    c.windowCycling = true;
    c.nextWindowCombo = KeyCombo{124, KeyCombo::ModifierFlags(6)};
    c.prevWindowCombo = KeyCombo{123, KeyCombo::ModifierFlags(6)};
    c.themeRaw = "Neon";
    c.didOnboard = true;
    c.seenOnboardingVersion = 2;
    c.crashReports = false;
    c.preciseWindowSwitching = true;
    c.windowSwitcher = false;
    c.quickCapture = false;
    c.browserTabSwitching = false;
    c.voiceSearch = false;
    c.voiceCombo = KeyCombo{9, KeyCombo::ModifierFlags(1)};
    c.voiceLanguage = "de-DE";
    c.voiceInputDeviceUID = "alsa_input.usb";
    c.vocabularyTerms = QStringList{"Skimbolt", "kubectl"};
    c.vocabularyAliases = std::vector<VocabAlias>{{"sky bolt", "Skimbolt"}};
    c.voiceCleanup = true;
    c.fileManagerCopy = false;
    c.voiceTrigger = "option";
    return c;
}

const char kShortcut[] =
    R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"n","targetPath":"\/p","targetType":"file",)"
    R"("sortOrder":1,"createdAt":"2025-03-01T08:15:30Z")";

QByteArray configWithShortcut(const std::string& extra) {
    return QByteArray(
               R"({"version":1,"launchAtLogin":false,"menuBarIconName":"skimbolt","shortcuts":[)") +
           kShortcut + QByteArray::fromStdString(extra) + "}]}";
}

TEST(ConfigCodec, EveryFieldRoundTrips) {
    const AppConfiguration config = fullConfiguration();
    const QByteArray bytes = ConfigCodec::encode(config);
    QString error;
    const auto decoded = ConfigCodec::decode(bytes, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, config);
    EXPECT_TRUE(bytes.contains(R"("targetPath" : "https:\/\/example.com\/a\/b?q=1")"));
    EXPECT_TRUE(bytes.contains(R"("sortOrder" : 9007199254740993)"));
    EXPECT_TRUE(bytes.contains(R"("bookmarkData" : "AAH+\/w==")"));
    EXPECT_TRUE(bytes.contains(R"("id" : "6F9619FF-8B86-D011-B42D-00C04FC964FF")"));
}

// A creation date the file's form cannot hold must not make the file unreadable, which would
// lose every shortcut in it: it is written as the epoch.
TEST(ConfigCodec, ADateTheFormCannotHoldIsWrittenAsTheEpoch) {
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    for (const QDateTime& date :
         {QDateTime(), QDateTime(QDate(10000, 1, 2), QTime(3, 4, 5), Qt::UTC),
          QDateTime(QDate(-5, 1, 2), QTime(3, 4, 5), Qt::UTC)}) {
        AppConfiguration config = fullConfiguration();
        config.shortcuts[0].createdAt = date;
        const QByteArray bytes = ConfigCodec::encode(config);
        QString error;
        const auto decoded = ConfigCodec::decode(bytes, &error);
        ASSERT_TRUE(decoded) << error.toStdString() << "\n" << bytes.toStdString();
        EXPECT_EQ(decoded->shortcuts[0].createdAt, epoch);
        EXPECT_EQ(ConfigCodec::decodeWithLibrary(bytes), decoded);
    }
}

TEST(ConfigCodec, DefaultRecordHasTheFilesExactForm) {
    EXPECT_EQ(ConfigCodec::encode(AppConfiguration{}),
              "{\n"
              "  \"launchAtLogin\" : false,\n"
              "  \"menuBarIconName\" : \"skimbolt\",\n"
              "  \"shortcuts\" : [],\n"
              "  \"version\" : 1\n"
              "}");
}

TEST(ConfigCodec, KeysAreSortedAtEveryLevel) {
    const QByteArray bytes = ConfigCodec::encode(fullConfiguration());
    const char* order[] = {"browserTabSwitching",
                           "crashReports",
                           "didOnboard",
                           "fileManagerCopy",
                           "hideModifierRaw",
                           "launchAtLogin",
                           "menuBarIconName",
                           "nextWindowCombo",
                           "preciseWindowSwitching",
                           "prevWindowCombo",
                           "quickCapture",
                           "seenOnboardingVersion",
                           "shiftToHide",
                           "shortcuts",
                           "themeRaw",
                           "version",
                           "vocabularyAliases",
                           "vocabularyTerms",
                           "voiceCleanup",
                           "voiceCombo",
                           "voiceInputDeviceUID",
                           "voiceLanguage",
                           "voiceSearch",
                           "voiceTrigger",
                           "windowCycling",
                           "windowSwitcher"};
    qsizetype last = -1;
    for (const char* key : order) {
        const qsizetype at = bytes.indexOf(QByteArray("\n  \"") + key + "\" : ");
        ASSERT_GT(at, last) << key;
        last = at;
    }
    const qsizetype first = bytes.indexOf("\"bookmarkData\"");
    EXPECT_LT(bytes.indexOf("\"browserBundleID\""), bytes.indexOf("\"createdAt\""));
    EXPECT_LT(bytes.indexOf("\"keyCode\""), bytes.indexOf("\"modifiers\""));
    EXPECT_GT(first, 0);
    // Every object at every depth, read back in the order it was written.
    std::function<void(const nlohmann::ordered_json&)> ascending =
        [&](const nlohmann::ordered_json& value) {
            if (!value.is_structured()) return;
            std::string previous;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (value.is_object()) {
                    EXPECT_LT(previous, it.key());
                    previous = it.key();
                }
                ascending(*it);
            }
        };
    ascending(nlohmann::ordered_json::parse(bytes.toStdString()));
}

TEST(ConfigCodec, ReadsWhatTheFormAllows) {
    const auto plain = ConfigCodec::decode(configWithShortcut(""));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->shortcuts[0].targetPath, "/p");

    const auto nulls =
        ConfigCodec::decode(configWithShortcut(R"(,"keyCombo":null,"bookmarkData":null)"));
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->shortcuts[0].keyCombo);

    const auto offset = ConfigCodec::decode(
        R"({"version":1,"launchAtLogin":false,"menuBarIconName":"x","shortcuts":[],"voiceSearch":null,)"
        R"("unknownKey":[1,2],"themeRaw":"Neon"})");
    ASSERT_TRUE(offset);
    EXPECT_TRUE(offset->voiceSearchOn());
    EXPECT_EQ(offset->themeRaw, "Neon");

    QByteArray withOffset = configWithShortcut("");
    withOffset.replace("2025-03-01T08:15:30Z", "2025-03-01T10:15:30+02:00");
    const auto shifted = ConfigCodec::decode(withOffset);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->shortcuts[0].createdAt,
              QDateTime::fromString("2025-03-01T08:15:30Z", Qt::ISODate));
}

TEST(ConfigCodec, MalformedFilesAreRefusedWhole) {
    const struct {
        const char* why;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "shortcuts: none"},
        {"empty object", "{}"},
        {"a list", "[]"},
        {"missing menuBarIconName", R"({"version":1,"launchAtLogin":false,"shortcuts":[]})"},
        {"version as text",
         R"({"version":"1","launchAtLogin":false,"menuBarIconName":"x","shortcuts":[]})"},
        {"bool as number",
         R"({"version":1,"launchAtLogin":0,"menuBarIconName":"x","shortcuts":[]})"},
        {"target type case", configWithShortcut("").replace("\"file\"", "\"File\"")},
        {"missing sortOrder", configWithShortcut("").replace(",\"sortOrder\":1", "")},
        {"fractional sortOrder",
         configWithShortcut("").replace("\"sortOrder\":1", "\"sortOrder\":1.5")},
        {"sortOrder beyond 64 bits",
         configWithShortcut("").replace("\"sortOrder\":1", "\"sortOrder\":9223372036854775808")},
        {"fraction of a second", configWithShortcut("").replace("30Z", "30.250Z")},
        {"date without zone", configWithShortcut("").replace("30Z", "30")},
        {"impossible date", configWithShortcut("").replace("03-01", "13-41")},
        {"key code too large",
         configWithShortcut(R"(,"keyCombo":{"keyCode":65536,"modifiers":0})")},
        {"key code far too large",
         configWithShortcut(R"(,"keyCombo":{"keyCode":1e300,"modifiers":0})")},
        {"key code 2^16 written as a float",
         configWithShortcut(R"(,"keyCombo":{"keyCode":65536.0,"modifiers":0})")},
        {"sortOrder 2^63 written as a float",
         configWithShortcut("").replace("\"sortOrder\":1",
                                        "\"sortOrder\":9.223372036854775808e18")},
        {"negative modifiers", configWithShortcut(R"(,"keyCombo":{"keyCode":1,"modifiers":-1})")},
        {"combo without modifiers", configWithShortcut(R"(,"keyCombo":{"keyCode":1})")},
        {"bad Base64", configWithShortcut(R"(,"bookmarkData":"@@@")")},
        {"bad UUID", configWithShortcut("").replace("6F9619FF-8B86", "6F9619FF-XXXX")},
        {"alias without canonical",
         R"({"version":1,"launchAtLogin":false,"menuBarIconName":"x","shortcuts":[],"vocabularyAliases":[{"heard":"a"}]})"},
        {"hide modifier out of range",
         R"({"version":1,"launchAtLogin":false,"menuBarIconName":"x","shortcuts":[],"hideModifierRaw":4294967296})"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(ConfigCodec::decode(c.bytes, &error)) << c.why;
        EXPECT_FALSE(error.isEmpty()) << c.why;
    }
}

// Texts that test both readers' handling of escapes and of UTF-8 in one, two, three and four
// bytes (the last as a surrogate pair once escaped by hand).
AppConfiguration textsConfiguration() {
    AppConfiguration c = fullConfiguration();
    c.menuBarIconName = QString();
    c.shortcuts[0].name =
        QString::fromUtf8("caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80 \xe4\xb8\xad");
    static constexpr char16_t kControls[] = u"tab\tline\nnul\0end\x01\x1f \"q\" \\b/";
    c.shortcuts[1].name = QString::fromUtf16(kControls, qsizetype(std::size(kControls) - 1));
    c.shortcuts[1].targetPath = "C:\\dir\\file";
    c.themeRaw = QString::fromUtf8("\xc3\x9f\xe2\x82\xac");
    c.shortcuts[0].sortOrder = 999999999999999999;
    c.shortcuts[1].sortOrder = -999999999999999999;
    c.seenOnboardingVersion = 0;
    c.vocabularyTerms = QStringList{};
    c.vocabularyAliases = std::vector<VocabAlias>{};
    return c;
}

// What the program writes, the reader of its own form reads without the general parser, to
// the same record.
TEST(ConfigCodec, TheOwnFormReaderReadsWhatTheProgramWrites) {
    for (const AppConfiguration& config :
         {AppConfiguration{}, fullConfiguration(), textsConfiguration()}) {
        const QByteArray bytes = ConfigCodec::encode(config);
        const auto own = ConfigCodec::readOwnForm(bytes);
        ASSERT_TRUE(own) << bytes.toStdString();
        EXPECT_EQ(*own, config);
        EXPECT_EQ(ConfigCodec::encode(*own), bytes);
        EXPECT_EQ(ConfigCodec::decodeWithLibrary(bytes), own);
    }
    // Other spacing and key orders, escapes the program does not write.
    const QByteArray compact = configWithShortcut(
        R"(,"name":"\u00e9\u4e2d\/","hideKeyCombo":{"modifiers":8,"keyCode":3})");
    const auto own = ConfigCodec::readOwnForm(QByteArray(compact).replace(R"("name":"n",)", ""));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->shortcuts[0].name, QString::fromUtf8("\xc3\xa9\xe4\xb8\xad/"));
    EXPECT_EQ(own->shortcuts[0].hideKeyCombo, (KeyCombo{3, KeyCombo::ModifierFlags(8)}));
}

// Whenever the reader of the program's own form gives a record, the general reading gives the
// same one; on anything it does not expect it gives up, and decode still reads or refuses the
// file as the general reading does.
TEST(ConfigCodec, TheOwnFormReaderAgreesWithTheLibraryOrGivesUp) {
    const auto agree = [](const QByteArray& bytes) {
        const auto own = ConfigCodec::readOwnForm(bytes);
        QString error;
        const auto library = ConfigCodec::decodeWithLibrary(bytes, &error);
        if (own) {
            EXPECT_EQ(own, library) << bytes.toStdString();
            return;
        }
        QString decodeError;
        EXPECT_EQ(ConfigCodec::decode(bytes, &decodeError), library) << bytes.toStdString();
        EXPECT_EQ(decodeError, error);
    };
    const QByteArray unusual[] = {
        configWithShortcut(R"(,"keyCombo":null)"),
        configWithShortcut(R"(,"futureKey":1)"),
        configWithShortcut(R"(,"name":"again")"),
        configWithShortcut(R"(,"keyCombo":{"keyCode":1.0,"modifiers":0})"),
        configWithShortcut(R"(,"keyCombo":{"keyCode":1e2,"modifiers":0})"),
        configWithShortcut(R"(,"keyCombo":{"keyCode":01,"modifiers":0})"),
        configWithShortcut(R"(,"keyCombo":{"keyCode":-0,"modifiers":0})"),
        configWithShortcut(R"(,"keyCombo":{"keyCode":65536,"modifiers":0})"),
        configWithShortcut(R"(,"browserBundleID":"\ud83d\ude00")"),
        configWithShortcut(R"(,"browserBundleID":"\ud83d")"),
        configWithShortcut(R"(,"browserBundleID":"\x")"),
        configWithShortcut(",\"browserBundleID\":\"\xc3\x28\""),
        configWithShortcut(",\"browserBundleID\":\"\xed\xa0\x80\""),
        configWithShortcut(",\"browserBundleID\":\"\xf4\x90\x80\x80\""),
        configWithShortcut(",\"browserBundleID\":\"\xc0\xaf\""),
        configWithShortcut(",\"browserBundleID\":\"a\tb\""),
        configWithShortcut("").replace("\"sortOrder\":1", "\"sortOrder\":-9223372036854775808"),
        configWithShortcut("").replace("\"sortOrder\":1", "\"sortOrder\":1234567890123456789"),
        configWithShortcut("").replace("30Z", "30+00:00"),
        configWithShortcut("").replace("\"file\"", "\"fi\\u006ce\""),
        configWithShortcut("") + " ",
        configWithShortcut("") + " x",
        configWithShortcut("") + "}",
        "\xef\xbb\xbf" + configWithShortcut(""),
        configWithShortcut("").replace(",\"targetType\":\"file\"", ""),
        configWithShortcut("").replace("}]}", "},]}"),
        R"({"version":1,"launchAtLogin":false,"menuBarIconName":"x","shortcuts":[],"vocabularyTerms":["a",null]})",
    };
    for (const QByteArray& bytes : unusual) agree(bytes);

    // Random damage to files in the program's own form.
    std::mt19937 random(42);
    const char alphabet[] =
        "\"\\{}[],:-.0123456789eEu nulltruefalse/\x7f\x80\xbf\xc3\xe2\xed\xf0\xf4"
        "\xff\x01\x1f";
    const QByteArray sources[] = {ConfigCodec::encode(fullConfiguration()),
                                  ConfigCodec::encode(textsConfiguration()),
                                  configWithShortcut(R"(,"keyCombo":{"keyCode":1,"modifiers":2})")};
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = sources[round % 3];
        for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
            const qsizetype at = qsizetype(random() % uint32_t(bytes.size()));
            const char c = alphabet[random() % (sizeof alphabet - 1)];
            switch (random() % 4) {
                case 0:
                    bytes[at] = c;
                    break;
                case 1:
                    bytes.remove(at, 1 + qsizetype(random() % 8));
                    break;
                case 2:
                    bytes.insert(at, c);
                    break;
                default:
                    bytes.insert(at, bytes.mid(qsizetype(random() % uint32_t(bytes.size())), 12));
            }
            if (bytes.isEmpty()) bytes = "{";
        }
        agree(bytes);
        if (::testing::Test::HasFailure()) break;
    }
}

// A number with a fraction part or an exponent is an integer only inside the field's range;
// the range is judged before any conversion (the sanitizers' float-cast-overflow check).
TEST(ConfigCodec, FloatingNumbersAreRangeCheckedBeforeTheyBecomeIntegers) {
    const struct {
        const char* keyCode;
        const char* sortOrder;
        std::optional<std::pair<uint16_t, int64_t>> read;
    } cases[] = {
        {"1e2", "1", std::pair<uint16_t, int64_t>{100, 1}},
        {"65535.0", "-9.223372036854775808e18",
         std::pair<uint16_t, int64_t>{65535, std::numeric_limits<int64_t>::min()}},
        {"-0.0", "9.2233720368547748e18", std::pair<uint16_t, int64_t>{0, 9223372036854774784}},
        {"1e300", "1", std::nullopt},
        {"-1e300", "1", std::nullopt},
        {"65536.0", "1", std::nullopt},
        {"-1.0", "1", std::nullopt},
        {"1", "9.223372036854775807e18", std::nullopt},  // rounds to 2^63
        {"1", "1e300", std::nullopt},
        {"1", "-1e300", std::nullopt},
        {"1", "-9.3e18", std::nullopt},
        {"1", "1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyCode) + " / " + c.sortOrder);
        QByteArray bytes = configWithShortcut(std::string(R"(,"keyCombo":{"keyCode":)") +
                                              c.keyCode + R"(,"modifiers":4})");
        bytes.replace("\"sortOrder\":1", QByteArray("\"sortOrder\":") + c.sortOrder);
        QString error;
        const auto decoded = ConfigCodec::decode(bytes, &error);
        ASSERT_EQ(decoded.has_value(), c.read.has_value()) << error.toStdString();
        if (!decoded) continue;
        EXPECT_EQ(decoded->shortcuts[0].keyCombo->keyCode, c.read->first);
        EXPECT_EQ(decoded->shortcuts[0].sortOrder, c.read->second);
    }
}

class StorageServiceTest : public TempHomeTest {
protected:
    QString configPath() const { return home.configHome() + "/Skimbolt/config.json"; }
};

TEST_F(StorageServiceTest, FirstLoadWritesTheDefaultRecord) {
    StorageService store;
    const AppConfiguration config = store.load();
    EXPECT_EQ(config, AppConfiguration{});
    EXPECT_EQ(readFile(configPath()), ConfigCodec::encode(AppConfiguration{}));
}

TEST_F(StorageServiceTest, UnreadableFileIsReportedAndKeptAside) {
    const QByteArray original = configWithShortcut("").replace("\"file\"", "\"portal\"");
    writeFile(configPath(), original);
    StorageService store;
    CaptureStdout();
    const AppConfiguration config = store.load();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(config, AppConfiguration{});
    EXPECT_EQ(out.rfind("[Skimbolt] Failed to load config: ", 0), 0u) << out;
    EXPECT_NE(out.find(". Using empty config.\n"), std::string::npos) << out;
    EXPECT_EQ(readFile(configPath()), original) << "loading never writes";

    AppConfiguration changed;
    changed.launchAtLogin = true;
    CaptureStdout();
    EXPECT_TRUE(store.save(changed));
    GetCapturedStdout();
    const QStringList aside =
        QDir(home.configHome() + "/Skimbolt").entryList({"config.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(home.configHome() + "/Skimbolt/" + aside[0]), original);
    EXPECT_EQ(StorageService().load(), changed);
}

TEST_F(StorageServiceTest, LoadingRemovesWhatAnInterruptedSaveLeftAndNothingElse) {
    const QString folder = home.configHome() + "/Skimbolt";
    writeFile(configPath(), ConfigCodec::encode(AppConfiguration{}));
    for (const char* name : {"config.json.Ab3xQ9", "config.json.unreadable-20260101-120000",
                             "config.json.bak", "notes.Ab3xQ9"})
        writeFile(folder + "/" + name, "x");
    CaptureStdout();
    StorageService().load();
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"config.json", "config.json.bak",
                           "config.json.unreadable-20260101-120000", "notes.Ab3xQ9"}));
    EXPECT_NE(out.find("config.json.Ab3xQ9, left by a save that was interrupted"),
              std::string::npos)
        << out;
}

TEST_F(StorageServiceTest, AnUnreadableFileThatCannotBeMovedAsideIsNeverOverwritten) {
    const QByteArray original = configWithShortcut("").replace("\"file\"", "\"portal\"");
    writeFile(configPath(), original);
    StorageService store;
    CaptureStdout();
    store.load();
    GetCapturedStdout();
    store.setRename([](const QString&, const QString&) { return false; });

    AppConfiguration changed;
    changed.launchAtLogin = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        CaptureStdout();
        EXPECT_FALSE(store.save(changed));
        const std::string out = GetCapturedStdout();
        EXPECT_EQ(out.rfind("[Skimbolt] Failed to save config: ", 0), 0u) << out;
        EXPECT_EQ(readFile(configPath()), original);
    }
    EXPECT_EQ(testing::debugLogMessages("config: not saved").size(), 2);
    EXPECT_EQ(store.load(), changed) << "the record stays current";

    store.setRename(nullptr);
    CaptureStdout();
    EXPECT_TRUE(store.save(changed));
    GetCapturedStdout();
    const QStringList aside =
        QDir(home.configHome() + "/Skimbolt").entryList({"config.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(home.configHome() + "/Skimbolt/" + aside[0]), original);
}

TEST_F(StorageServiceTest, SavedRecordIsServedFromTheCacheEvenWhenTheFileFails) {
    // A plain file where the folder should be: nothing can be written.
    writeFile(home.configHome() + "/Skimbolt", "not a folder");
    StorageService store;
    AppConfiguration config;
    config.menuBarIconName = "link";
    CaptureStdout();
    EXPECT_FALSE(store.save(config));
    EXPECT_EQ(GetCapturedStdout().rfind("[Skimbolt] Failed to save config: ", 0), 0u);
    EXPECT_EQ(store.load(), config);
}

TEST_F(StorageServiceTest, FractionsOfASecondAreDroppedOnDisk) {
    StorageService store;
    AppConfiguration config = fullConfiguration();
    config.shortcuts[0].createdAt = config.shortcuts[0].createdAt.addMSecs(250);
    ASSERT_TRUE(store.save(config));
    EXPECT_EQ(store.load(), config) << "within one run the cached record is unchanged";
    const AppConfiguration reread = StorageService().load();
    EXPECT_NE(reread, config);
    EXPECT_EQ(reread.shortcuts[0].createdAt, config.shortcuts[0].createdAt.addMSecs(-250));
}

TEST_F(StorageServiceTest, UnknownKeysAreGoneAfterTheNextSave) {
    writeFile(
        configPath(),
        R"({"version":1,"launchAtLogin":false,"menuBarIconName":"x","shortcuts":[],"extra":true})");
    StorageService store;
    const AppConfiguration config = store.load();
    EXPECT_EQ(config.menuBarIconName, "x");
    ASSERT_TRUE(store.save(config));
    EXPECT_FALSE(readFile(configPath()).contains("extra"));
}

}  // namespace
}  // namespace skimbolt
