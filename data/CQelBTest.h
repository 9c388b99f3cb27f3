#pragma once
// A balance test with its measured performances. The performance list never moves its elements.
#include "data/CQelBProtocol.h"
#include "data/CQelBTestPerformance.h"
#include "data/CQelTestStub.h"

#include <list>

class CQelBTest : public CQelTestStub<CQelBProtocol> {
public:
    using Stub = CQelTestStub<CQelBProtocol>;

    // Copies the fields of the stub; no performances yet.
    explicit CQelBTest(const Stub& stub = Stub());
    // Copies the performances too; those that named the source test name the copy.
    CQelBTest(const CQelBTest& other);
    CQelBTest& operator=(const CQelBTest& other);
    ~CQelBTest() override = default;

    const std::list<CQelBTestPerformance>& GetPerformances() const { return m_performances; }
    std::list<CQelBTestPerformance>& GetPerformances() { return m_performances; }

    // Appends a copy that names this test and answers the stored element.
    CQelBTestPerformance* AddPerformance(const CQelBTestPerformance& performance);
    CQelBTestPerformance* GetFirstPerformance();
    CQelBTestPerformance* GetNextPerformance();

private:
    void CopyPerformances(const CQelBTest& other);

    std::list<CQelBTestPerformance> m_performances;
    std::list<CQelBTestPerformance>::iterator m_cursor;
};
