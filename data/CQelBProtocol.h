#pragma once
// A balance protocol: one row of BalanceProtocols with its performances, kept in execution order.
// The performance list never moves its elements.
#include "data/CQelBPerformance.h"
#include "data/CQelTestType.h"

#include <cstdint>
#include <list>

class CQelBProtocol : public CQelTestType {
public:
    static constexpr std::int16_t kMinSampleFrequency = 50;
    static constexpr std::int16_t kMaxSampleFrequency = 400;

    CQelBProtocol();
    // Copies the scalar fields and, only when HasBPerfs is set, the performances, which then name the copy.
    CQelBProtocol(const CQelBProtocol& other);
    CQelBProtocol& operator=(const CQelBProtocol& other);
    ~CQelBProtocol() override = default;

    std::int16_t GetSampleFrequency() const { return m_sampleFrequency; }
    int GetMeasureTime() const { return m_measureTime; }
    int GetAverageFactor() const { return m_averageFactor; }
    bool GetHasBPerfs() const { return m_hasBPerfs; }
    const std::list<CQelBPerformance>& GetPerformances() const { return m_performances; }
    std::list<CQelBPerformance>& GetPerformances() { return m_performances; }

    // Accepts 50 to 400 samples a second; any other value answers false and keeps the stored one.
    bool SetSampleFrequency(int frequency);
    bool SetMeasureTime(int v) { m_measureTime = v; return true; }
    bool SetAverageFactor(int v) { m_averageFactor = v; return true; }
    bool SetHasBPerfs(bool v) { m_hasBPerfs = v; return true; }

    // Appends a copy that names this protocol, keeps the list sorted by ExecuteNumber (stable) and
    // answers the stored element.
    CQelBPerformance* AddPerformance(const CQelBPerformance& performance);
    CQelBPerformance* GetFirstPerformance();
    CQelBPerformance* GetNextPerformance();

private:
    void CopyFrom(const CQelBProtocol& other);

    // A protocol not read from the file has the lowest frequency the setter accepts.
    std::int16_t m_sampleFrequency = kMinSampleFrequency;
    int m_measureTime = 0;
    int m_averageFactor = 1;
    bool m_hasBPerfs = false;
    std::list<CQelBPerformance> m_performances;
    std::list<CQelBPerformance>::iterator m_cursor;
};
