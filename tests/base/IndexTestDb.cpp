// The index-schema test fixture and its template database.
#include "IndexTestDb.h"

#include "base/db/CIndexSchema.h"
#include "platform/ZuPaths.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace zu::test {

namespace fs = std::filesystem;

namespace {

// A new database made once per test binary; once made, its file is unlinked and kept open, so nothing is
// left behind however the binary ends.
struct Template
{
    // Stays -1 until a template has been created, closed and reopened for reading, so -1 also
    // stands for a failed attempt.
    int m_nFd = -1;
    // Set before the first attempt, so a failure is remembered and later tests get no template at
    // once instead of trying again.
    bool m_bTried = false;
    long long m_nCreateMs = -1;
    ~Template()
    {
        if (m_nFd >= 0) {
            close(m_nFd);
        }
    }
    // The file has no name left once its folder is removed. The /proc/self/fd entry still leads to
    // it through the open descriptor, so it can be copied by path.
    std::string File() const { return m_nFd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(m_nFd); }
};

Template& TheTemplate()
{
    static Template s_template;
    if (s_template.m_bTried) {
        return s_template;
    }
    s_template.m_bTried = true;
    // mkdtemp overwrites the XXXXXX in place, so sFolder then holds the name of the folder really
    // made.
    std::string sFolder = (fs::temp_directory_path() / "zu-idxtemplate-XXXXXX").string();
    if (!mkdtemp(sFolder.data())) {
        return s_template;
    }
    sFolder += "/";
    {
        MLiteDb db;
        const auto tStart = std::chrono::steady_clock::now();
        if (db.PreOpen(sFolder, false, "zu-finder") && db.Open(true)) {
            s_template.m_nCreateMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart)
                    .count();
            db.Close(nullptr, false);
            const std::string sFile = sFolder + MLiteDbCore::kDbFileName;
            // The last connection's close has written the WAL back and removed it.
            if (!fs::exists(sFile + "-wal")) {
                // Must come before the folder is removed below: the open descriptor is what keeps
                // the file's data alive after its name is gone.
                s_template.m_nFd = open(sFile.c_str(), O_RDONLY | O_CLOEXEC);
            }
        }
    }
    std::error_code ec;
    fs::remove_all(sFolder, ec);
    return s_template;
}

} // namespace

void IndexDbTest::SetUp()
{
    CIndexSchema::Register();
}

void IndexWriterDbTest::SetUp()
{
    // Registers the schema builder first, since Open may have to create the template database with
    // it.
    IndexDbTest::SetUp();
    m_pDb = Open();
    ASSERT_TRUE(m_pDb);
    ASSERT_TRUE(m_io.Init4(CFullTextIo::kAllocWriter, m_pDb.get(), nullptr));
}

void IndexDbTest::TearDown()
{
    MLiteDb::SetSchemaBuilder(nullptr);
}

std::unique_ptr<MLiteDb> IndexDbTest::Open(bool bFresh)
{
    const std::string sFolder = zu::DataFolder();
    const std::string sDb = sFolder + MLiteDbCore::kDbFileName;
    if (bFresh) {
        const std::string sTemplate = TheTemplate().File();
        if (sTemplate.empty()) {
            return nullptr;
        }
        std::error_code ec;
        // A -wal or -shm file left by an earlier index does not belong to the copied file and must
        // not be met when it is opened. Files that are absent are no error here.
        for (const char* pszSuffix : {"", "-wal", "-shm"}) {
            fs::remove(sDb + pszSuffix, ec);
        }
        // The call resets ec, so the check below judges the copy alone and not the removals before
        // it.
        fs::copy_file(sTemplate, sDb, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            return nullptr;
        }
    }
    auto pDb = std::make_unique<MLiteDb>();
    if (!pDb->PreOpen(sFolder, false, "zu-finder") || !pDb->Open(true)) {
        return nullptr;
    }
    return pDb;
}

int IndexDbTest::Int(MLiteDb& db, const std::string& sSql, int nDefault)
{
    // Preset, so that nDefault comes back when the query gives no value.
    int n = nDefault;
    db.QueryOneInt(sSql, n);
    return n;
}

std::string IndexDbTest::Text(MLiteDb& db, const std::string& sSql)
{
    MLiteStmtPtr pStmt = db.StmtGetPtr(sSql);
    if (!pStmt) {
        ADD_FAILURE() << "does not prepare: " << sSql;
        return {};
    }
    // An empty string means either no row or an empty first column; only a statement that does not
    // prepare also fails the test.
    return pStmt->Step_Row() ? pStmt->GetColumn_Text(0) : std::string();
}

long long IndexDbTest::TemplateCreateMs()
{
    // Makes the template if no test has yet. The time covers PreOpen and Open but not the close,
    // and is -1 if the database did not open.
    return TheTemplate().m_nCreateMs;
}

} // namespace zu::test
