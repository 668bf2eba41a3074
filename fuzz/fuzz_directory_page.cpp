// libFuzzer entry: bytes into the directory sync's page reader and record
// mapping (see DirectoryPageInput.h).
#include "DirectoryPageInput.h"

#include "core/storage/Database.h"
#include "core/storage/LocalDatabase.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Database *db = [] {
        auto *opened = new Database;
        opened->create(QStringLiteral(":memory:"), QByteArray());
        opened->execute(LocalDatabase::SchemaScript());
        return opened;
    }();
    feedDirectoryPage(*db, QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
