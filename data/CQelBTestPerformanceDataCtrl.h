#pragma once
// The BalanceTestPerformances table: the measured performances of the tests, with their samples as
// blobs of 32-bit floats (little-endian, no header).
#include "data/CQelBTest.h"
#include "data/CQelBTestPerformance.h"
#include "data/CaQelDataCtrl.h"

#include <cstdint>
#include <vector>

class CQelBTestPerformanceDataCtrl : public CaQelDataCtrl<CQelBTestPerformance> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE BalanceTestPerformances ( TestID integer, ExecuteNumber integer, Name varchar(75), DataX blob, "
        "DataY blob, Info text, LeftDistribution double, RightDistribution double, ForceData blob);";

    // Creates the table when missing; nothing else.
    explicit CQelBTestPerformanceDataCtrl(CaQelDatabase* database);
    ~CQelBTestPerformanceDataCtrl() = default;

    bool CreateTable();
    // Removes every performance of the test.
    bool DeleteByTest(CQelBTest& test);

    // Stores the performance of its test (false without one); empty sample lists store NULL.
    bool Insert(CQelBTestPerformance& performance) override;
    // Single performances are neither removed nor changed: both answer true and do nothing.
    bool Delete(CQelBTestPerformance& performance) override;
    bool Update(CQelBTestPerformance& performance) override;

    // Sample blobs: each value narrowed to the nearest single-precision float, 4 bytes little-endian;
    // back: whole elements only, widened.
    static std::vector<std::uint8_t> EncodeSamples(const std::vector<double>& values);
    static std::vector<double> DecodeSamples(const std::vector<std::uint8_t>& bytes);
};
