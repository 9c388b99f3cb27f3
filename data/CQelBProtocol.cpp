/*
 * Keeps a protocol's performances in a std::list whose elements each point back at the protocol
 * that holds them, and walks them with one member cursor. Copying points those back-pointers at
 * the copy and restarts the cursor. AddPerformance sorts again after each append, and a walk
 * starts with GetFirstPerformance before any GetNextPerformance.
 */
#include "data/CQelBProtocol.h"

// The cursor starts at the empty list's end, so GetNextPerformance answers null until
// GetFirstPerformance is called.
CQelBProtocol::CQelBProtocol() : m_cursor(m_performances.begin()) {}

CQelBProtocol::CQelBProtocol(const CQelBProtocol& other) : CQelTestType(other), m_cursor(m_performances.begin())
{
    CopyFrom(other);
}

CQelBProtocol& CQelBProtocol::operator=(const CQelBProtocol& other)
{
    if (this != &other) {
        CQelTestType::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void CQelBProtocol::CopyFrom(const CQelBProtocol& other)
{
    m_sampleFrequency = other.m_sampleFrequency;
    m_measureTime = other.m_measureTime;
    m_averageFactor = other.m_averageFactor;
    m_hasBPerfs = other.m_hasBPerfs;
    // Cleared first, so a source with HasBPerfs unset leaves the target with no performances even
    // if it had some.
    m_performances.clear();
    if (m_hasBPerfs) {
        m_performances = other.m_performances;
        for (CQelBPerformance& p : m_performances)
            p.SetProtocol(this);
    }
    // The old cursor may point at elements the target no longer holds.
    m_cursor = m_performances.begin();
}

bool CQelBProtocol::SetSampleFrequency(int frequency)
{
    if (frequency < kMinSampleFrequency || frequency > kMaxSampleFrequency)
        return false;
    m_sampleFrequency = static_cast<std::int16_t>(frequency);
    return true;
}

CQelBPerformance* CQelBProtocol::AddPerformance(const CQelBPerformance& performance)
{
    m_performances.push_back(performance);
    CQelBPerformance* stored = &m_performances.back();
    stored->SetProtocol(this);
    // std::list::sort is stable and moves no element: pointers into the list stay valid.
    m_performances.sort([](const CQelBPerformance& a, const CQelBPerformance& b) {
        return a.GetExecuteNumber() < b.GetExecuteNumber();
    });
    return stored;
}

CQelBPerformance* CQelBProtocol::GetFirstPerformance()
{
    m_cursor = m_performances.begin();
    if (m_cursor == m_performances.end())
        return nullptr;
    return &*m_cursor++;
}

CQelBPerformance* CQelBProtocol::GetNextPerformance()
{
    if (m_cursor == m_performances.end())
        return nullptr;
    return &*m_cursor++;
}
