/*
 * Writes a test's performances to BalanceTestPerformances. Insert first encodes the three sample
 * series into float blobs, then binds them with the texts and distributions in a single write.
 * DeleteByTest removes every row under the test's ID. Single rows are never addressed, so Delete
 * and Update do nothing.
 */
#include "data/CQelBTestPerformanceDataCtrl.h"

#include <sqlite3.h>

#include <bit>
#include <climits>

namespace {
const char* const kInsert =
    "INSERT INTO BalanceTestPerformances (TestID, ExecuteNumber, Name, DataX, DataY, Info, LeftDistribution, "
    "RightDistribution, ForceData) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kDeleteByTest = "DELETE FROM BalanceTestPerformances WHERE (TestID = ?)";

bool bindSamples(QelStatement& st, int index, const std::vector<std::uint8_t>& blob)
{
    // SQLite takes a blob's length as an int; a larger blob fails the bind instead of having its
    // size wrap.
    if (blob.size() > static_cast<size_t>(INT_MAX))
        return false;
    return st.BindBlob(index, blob.data(), static_cast<int>(blob.size()));
}
} // namespace

CQelBTestPerformanceDataCtrl::CQelBTestPerformanceDataCtrl(CaQelDatabase* database) : CaQelDataCtrl(database)
{
    QelCreateWhenMissing(database, QelTable::BalanceTestPerformances, kCreateText);
}

bool CQelBTestPerformanceDataCtrl::CreateTable()
{
    return QelRunCreate(GetDatabase(), kCreateText);
}

std::vector<std::uint8_t> CQelBTestPerformanceDataCtrl::EncodeSamples(const std::vector<double>& values)
{
    std::vector<std::uint8_t> out;
    // Four bytes per value, so the output is exactly values.size() * 4 bytes long.
    out.reserve(values.size() * 4);
    for (double v : values) {
        // Narrowed to float first, so precision is lost: 0.1 comes back as 0.100000001490116.
        const auto u = std::bit_cast<std::uint32_t>(static_cast<float>(v));
        // The lowest byte goes first, so the blob is little-endian whatever the machine's byte
        // order.
        out.push_back(static_cast<std::uint8_t>(u));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u >> 16));
        out.push_back(static_cast<std::uint8_t>(u >> 24));
    }
    return out;
}

std::vector<double> CQelBTestPerformanceDataCtrl::DecodeSamples(const std::vector<std::uint8_t>& bytes)
{
    std::vector<double> out;
    out.reserve(bytes.size() / 4);
    // The i + 4 test drops a trailing partial element: a 10-byte blob gives two values and ignores
    // its last two bytes.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const std::uint32_t u = std::uint32_t(bytes[i]) | (std::uint32_t(bytes[i + 1]) << 8)
            | (std::uint32_t(bytes[i + 2]) << 16) | (std::uint32_t(bytes[i + 3]) << 24);
        out.push_back(static_cast<double>(std::bit_cast<float>(u)));
    }
    return out;
}

bool CQelBTestPerformanceDataCtrl::DeleteByTest(CQelBTest& test)
{
    return QelDeleteByID(GetDatabase(), kDeleteByTest, test.GetID());
}

bool CQelBTestPerformanceDataCtrl::Insert(CQelBTestPerformance& performance)
{
    // Without a test there is no TestID to store.
    if (!performance.GetTest())
        return false;
    const std::vector<std::uint8_t> dataX = EncodeSamples(performance.GetDataX());
    const std::vector<std::uint8_t> dataY = EncodeSamples(performance.GetDataY());
    const std::vector<std::uint8_t> force = EncodeSamples(performance.GetForceData());
    return QelRunWrite(GetDatabase(), kInsert, [&](QelStatement& st) {
        return st.BindInt(1, performance.GetTest()->GetID()) && st.BindInt(2, performance.GetExecuteNumber())
            && st.BindText16(3, performance.GetName()) && bindSamples(st, 4, dataX) && bindSamples(st, 5, dataY)
            && st.BindText16(6, performance.GetInfo())
            && st.BindDouble(7, static_cast<double>(performance.GetLeftDistribution()))
            && st.BindDouble(8, static_cast<double>(performance.GetRightDistribution())) && bindSamples(st, 9, force);
    });
}

bool CQelBTestPerformanceDataCtrl::Delete(CQelBTestPerformance&)
{
    return true;
}

bool CQelBTestPerformanceDataCtrl::Update(CQelBTestPerformance&)
{
    return true;
}
