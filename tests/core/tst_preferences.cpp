/*
 * Exercises the JSON-file preference store end to end in temporary folders. Each test opens a
 * store with JsonFilePreferenceStore::open and drives writes, removals and kept copies through
 * awaited tasks. It then reopens the file, or inspects its bytes, mode bits and folder listing, to
 * see what really reached disk. The helpers in the anonymous namespace read a file's permission
 * bits and content and write raw bytes, so tests can seed damaged files and check results without
 * going through the store. Failures are captured with failureOf and matched by message substring,
 * so these tests depend on the store's error wording.
 */
#include "support/test_support.h"

#include "core/errors/app_error.h"
#include "core/preferences/json_file_preference_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Masks with 0777 so only permission bits remain, so a file created 0600 compares equal to 0600u
// whatever its type bits. A failed stat yields 0, which no expected mode equals.
unsigned modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// A path that cannot be opened, whether missing or a folder, yields an empty array instead of
// failing. Comparisons against expected content then fail visibly.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// On failure QVERIFY returns only from this void helper, so the calling test carries on and fails
// on its own later checks.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    // The writes happen in an inner scope so the first store is destroyed before the reopen, which
    // proves the values reached the file and were not kept only in memory. The sub folder does not
    // exist beforehand, so the awaited writes succeed only if the store creates it.
    void valuesSurviveAReopen() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/preferences.json"));
        {
            auto store = await(JsonFilePreferenceStore::open(path));
            // A fresh store holds no keys: contains is false and readText gives an empty optional
            // rather than throwing.
            QVERIFY(!store->contains(QStringLiteral("app_users_v1")));
            QVERIFY(!store->readText(QStringLiteral("app_users_v1")));
            await(store->writeText(QStringLiteral("app_users_v1"), QStringLiteral("[]")));
            await(store->writeText(QStringLiteral("app_settings"),
                                   QStringLiteral("{\"shopName\":\"ร้านค้า\"}")));
            // A value wider than 32 bits checks that integers keep their full qint64 range through
            // the JSON round trip.
            await(store->writeInteger(QStringLiteral("auth_remembered_until_v1"), 1767225600000));
            QCOMPARE(*store->readText(QStringLiteral("app_users_v1")), QStringLiteral("[]"));
        }
        auto reopened = await(JsonFilePreferenceStore::open(path));
        // An empty list stored as text still counts as present.
        QVERIFY(reopened->contains(QStringLiteral("app_users_v1")));
        // Non-ASCII text must come back identical after a reopen.
        QCOMPARE(*reopened->readText(QStringLiteral("app_settings")),
                 QStringLiteral("{\"shopName\":\"ร้านค้า\"}"));
        QCOMPARE(*reopened->readInteger(QStringLiteral("auth_remembered_until_v1")),
                 qint64(1767225600000));
        // Text and integer stay apart.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 reopened->readInteger(QStringLiteral("app_users_v1")));
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 reopened->readText(QStringLiteral("auth_remembered_until_v1")));
    }

    // All four operations start before any is awaited, so the store must order overlapping writes
    // rather than let one save stale state over another. Removing the absent key c must succeed,
    // and it must not undo the write to c queued after it.
    void writesStartedTogetherAllLand() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            auto store = await(JsonFilePreferenceStore::open(path));
            auto first = store->writeText(QStringLiteral("a"), QStringLiteral("1"));
            auto second = store->writeText(QStringLiteral("b"), QStringLiteral("2"));
            auto removal = store->remove(QStringLiteral("c"));
            auto rewrite = store->writeText(QStringLiteral("c"), QStringLiteral("3"));
            await(std::move(first));
            await(std::move(second));
            await(std::move(removal));
            await(std::move(rewrite));
        }
        // A fresh store reads only what is on disk, so all three keys must have been saved.
        auto reopened = await(JsonFilePreferenceStore::open(path));
        QCOMPARE(*reopened->readText(QStringLiteral("a")), QStringLiteral("1"));
        QCOMPARE(*reopened->readText(QStringLiteral("b")), QStringLiteral("2"));
        QCOMPARE(*reopened->readText(QStringLiteral("c")), QStringLiteral("3"));
    }

    // Each row's bytes are written where the store expects its file. The empty row instead creates
    // a folder there, since no file content can stand for that case.
    void unreadableStoreFailsTheOpenAndIsLeftAlone_data() {
        QTest::addColumn<QByteArray>("content"); // empty: a folder in the file's place
        // The string value is cut off in the middle of an escaped quote.
        QTest::newRow("not JSON") << QByteArray("{\"app_users_v1\": \"[{\\\"username\\\"");
        QTest::newRow("JSON of another shape") << QByteArray("[1,2,3]");
        // The document is a valid JSON object, but its value is neither text nor an integer, and
        // the store must reject it too.
        QTest::newRow("value of an unknown type") << QByteArray("{\"app_settings\": [1]}");
        QTest::newRow("a folder") << QByteArray();
    }

    // Open must fail rather than start from an empty store, and the unreadable file or folder must
    // be left exactly as it was.
    void unreadableStoreFailsTheOpenAndIsLeftAlone() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        if (content.isEmpty()) {
            QVERIFY(QDir().mkpath(path));
        } else {
            writeFile(path, content);
        }
        const auto failure = failureOf(JsonFilePreferenceStore::open(path));
        QVERIFY(failure);
        QVERIFY(errorText(failure).contains(QStringLiteral("อ่านไฟล์การตั้งค่าไม่สำเร็จ")));
        if (content.isEmpty()) {
            QVERIFY(QFileInfo(path).isDir());
        } else {
            QCOMPARE(contentOf(path), content);
        }
    }

    // The store opens on a missing file. The folder created afterwards, with a child inside,
    // occupies the path so the next write cannot replace it.
    void failedWriteIsReportedToTheWriter() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        auto store = await(JsonFilePreferenceStore::open(path));
        // A folder in the file's place cannot be replaced (tests run as root, so permissions
        // would not stop the write).
        QVERIFY(QDir().mkpath(path + QStringLiteral("/blocker")));
        const auto failure =
            failureOf(store->writeText(QStringLiteral("app_settings"), QStringLiteral("{}")));
        QVERIFY(failure);
        QVERIFY(errorText(failure).contains(QStringLiteral("บันทึกการตั้งค่าไม่สำเร็จ")));
        // The failed write must not have removed the folder that blocked it.
        QVERIFY(QFileInfo(path + QStringLiteral("/blocker")).isDir());
    }

    // A value the file does not hold is not served, nor written later with another key.
    void failedWriteKeepsTheStoredValue() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        auto store = await(JsonFilePreferenceStore::open(path));
        await(store->writeText(QStringLiteral("app_users_v1"), QStringLiteral("[\"admin\"]")));
        // Deleting the file and putting a folder in its place makes every later write fail, while
        // the store still holds the earlier value in memory.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/blocker")));
        // A change to an existing key and a brand-new key both fail here.
        QVERIFY(failureOf(store->writeText(QStringLiteral("app_users_v1"), QStringLiteral("[]"))));
        QVERIFY(failureOf(store->writeText(QStringLiteral("app_settings"), QStringLiteral("{}"))));
        // After the failures the in-memory view still shows only what last reached disk: the old
        // list, and no app_settings.
        QCOMPARE(*store->readText(QStringLiteral("app_users_v1")), QStringLiteral("[\"admin\"]"));
        QVERIFY(!store->contains(QStringLiteral("app_settings")));
        // A failed removal also leaves the key in place.
        QVERIFY(failureOf(store->remove(QStringLiteral("app_users_v1"))));
        QVERIFY(store->contains(QStringLiteral("app_users_v1")));

        // Once the file can be written again, the next write holds none of the failed values.
        QVERIFY(QDir(path).removeRecursively());
        // The first write after recovery saves the store's whole in-memory state. Parsing the file
        // shows that the failed writes and the failed removal left no trace.
        await(store->writeInteger(QStringLiteral("auth_remembered_until_v1"), 5));
        const auto values = parsePreferenceDocument(contentOf(path));
        QVERIFY(values);
        QCOMPARE(values->value(QStringLiteral("app_users_v1")),
                 PreferenceValue(QStringLiteral("[\"admin\"]")));
        QVERIFY(!values->contains(QStringLiteral("app_settings")));
    }

    // The file as it is, kept beside it under a dated name for the owner only; the same content
    // is kept once.
    void keptCopy() {
        // The seeded document is valid, with a text value and extra spaces, so open succeeds. The
        // copy must carry the exact bytes, spacing included.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeFile(path, QByteArray("{\"app_settings\":   \"not json\"}"));
        auto store = await(JsonFilePreferenceStore::open(path));
        const QByteArray before = contentOf(path);
        const QString copy = await(store->keepCopy(QStringLiteral("unreadable")));
        // The copy sits beside the original. Its name puts the given reason and two digit groups,
        // of eight and six digits, between the base name and the .json suffix.
        QVERIFY2(
            QRegularExpression(QStringLiteral("/preferences\\.unreadable-\\d{8}-\\d{6}\\.json$"))
                .match(copy)
                .hasMatch(),
            qPrintable(copy));
        QCOMPARE(contentOf(copy), before);
        // The copy is readable and writable by its owner only.
        QCOMPARE(modeOf(copy), 0600u);
        // Asking again with unchanged content returns the existing copy's path and creates no new
        // file.
        QCOMPARE(await(store->keepCopy(QStringLiteral("unreadable"))), copy);

        // Another content in the same second: a name of its own, the first copy untouched.
        await(store->writeText(QStringLiteral("app_settings"), QStringLiteral("{}")));
        const QString second = await(store->keepCopy(QStringLiteral("unreadable")));
        QVERIFY(second != copy);
        QCOMPARE(contentOf(second), contentOf(path));
        QCOMPARE(contentOf(copy), before);
        // The folder holds the original plus the two copies; the repeated request created nothing.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }

    void copyThatCannotBeMadeFails() {
        QTemporaryDir dir;
        // The file's folder is a file: nothing can be created there, also for root.
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        writeFile(blocker, QByteArray("x"));
        // Open succeeds on this path even though its folder is a file; the failure must surface
        // from keepCopy with its own message.
        auto store = await(JsonFilePreferenceStore::open(blocker + QStringLiteral("/prefs.json")));
        const auto failure = failureOf(store->keepCopy(QStringLiteral("unreadable")));
        QVERIFY(failure);
        QVERIFY(errorText(failure).contains(QStringLiteral("เก็บสำเนาไฟล์การตั้งค่าไม่สำเร็จ")));
    }

    // One row starts with nothing on disk; the other starts with a folder and file that group and
    // others can read.
    void fileIsTheOwnersOnly_data() {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new file") << false;
        QTest::newRow("existing open file rewritten") << true;
    }

    void fileIsTheOwnersOnly() {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("config"));
        const QString path = folder + QStringLiteral("/preferences.json");
        if (existing) {
            QVERIFY(QDir().mkpath(folder));
            // Looser modes are set first so the test shows the store tightens existing
            // permissions, not only that it creates new ones tight.
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            writeFile(path, QByteArray("{\"app_users_v1\": \"[]\"}"));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        auto store = await(JsonFilePreferenceStore::open(path));
        await(store->writeText(QStringLiteral("app_users_v1"), QStringLiteral("[\"admin\"]")));
        // After one write, both rows must end with the file at 0600 and its folder at 0700.
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf(folder), 0700u);
        // Hidden files are listed too, so a temporary file left behind by the write would show up
        // here.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("preferences.json")});
    }

    // A read failure at open and a write failure later must both name the full path and carry the
    // same word checked in each message.
    void errorsNameTheFileAndWhatToDo() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        writeFile(path, QByteArray("not json"));
        const auto unreadable = failureOf(JsonFilePreferenceStore::open(path));
        QVERIFY(errorText(unreadable).contains(path));
        QVERIFY(errorText(unreadable).contains(QStringLiteral("กรุณา")));

        // The bad file is removed so open succeeds; a folder then blocks the write, as in the
        // tests above.
        QFile::remove(path);
        auto store = await(JsonFilePreferenceStore::open(path));
        QVERIFY(QDir().mkpath(path + QStringLiteral("/blocker")));
        const auto unwritable =
            failureOf(store->writeText(QStringLiteral("app_settings"), QStringLiteral("{}")));
        QVERIFY(errorText(unwritable).contains(path));
        QVERIFY(errorText(unwritable).contains(QStringLiteral("กรุณา")));
    }

    void interruptedWriteLeavesTheOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            auto store = await(JsonFilePreferenceStore::open(path));
            await(store->writeText(QStringLiteral("app_users_v1"), QStringLiteral("[\"admin\"]")));
        }
        const QByteArray before = contentOf(path);
        // What a crash in the middle of a write leaves: a stray temporary file beside the store.
        const QStringList strays = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(strays, QStringList{QStringLiteral("preferences.json")});
        // A stray file holding a cut-off document is placed beside the store. Reopening must read
        // the complete file and leave its bytes unchanged.
        writeFile(path + QStringLiteral(".XXXXXX"), QByteArray("{\"app_users_v1\": \"[\\\"adm"));
        auto reopened = await(JsonFilePreferenceStore::open(path));
        QCOMPARE(*reopened->readText(QStringLiteral("app_users_v1")),
                 QStringLiteral("[\"admin\"]"));
        QCOMPARE(contentOf(path), before);
    }
};

// Builds a core application without a GUI, which gives the awaited tasks an event loop to run on.
QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
