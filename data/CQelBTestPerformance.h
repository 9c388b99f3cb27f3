/*
 * Holds one performance's name, info, execute number, left and right distributions and three
 * sample series, plus a pointer to its test that it does not own. The defaulted copy keeps the
 * same test pointer, so the holder must point it at itself after copying. Every setter answers
 * true.
 */
#pragma once
// One measured performance of a test: one row of BalanceTestPerformances.
#include <QString>

#include <vector>

// A forward declaration is enough, because only a pointer to the test is held.
class CQelBTest;

class CQelBTestPerformance {
public:
    explicit CQelBTestPerformance(CQelBTest* test = nullptr) : m_test(test) {}
    CQelBTestPerformance(const CQelBTestPerformance&) = default;
    CQelBTestPerformance& operator=(const CQelBTestPerformance&) = default;

    CQelBTest* GetTest() const { return m_test; }
    int GetExecuteNumber() const { return m_executeNumber; }
    QString GetName() const { return m_name; }
    const std::vector<double>& GetDataX() const { return m_dataX; }
    const std::vector<double>& GetDataY() const { return m_dataY; }
    const std::vector<double>& GetForceData() const { return m_forceData; }
    // The non-const accessors let callers fill a series in place, without the copy that SetDataX
    // and its siblings make from their argument.
    std::vector<double>& GetDataX() { return m_dataX; }
    std::vector<double>& GetDataY() { return m_dataY; }
    std::vector<double>& GetForceData() { return m_forceData; }
    QString GetInfo() const { return m_info; }
    float GetLeftDistribution() const { return m_leftDistribution; }
    float GetRightDistribution() const { return m_rightDistribution; }

    bool SetTest(CQelBTest* test) { m_test = test; return true; }
    bool SetExecuteNumber(int n) { m_executeNumber = n; return true; }
    bool SetName(const QString& v) { m_name = v; return true; }
    bool SetDataX(const std::vector<double>& v) { m_dataX = v; return true; }
    bool SetDataY(const std::vector<double>& v) { m_dataY = v; return true; }
    bool SetForceData(const std::vector<double>& v) { m_forceData = v; return true; }
    bool SetInfo(const QString& v) { m_info = v; return true; }
    bool SetLeftDistribution(float v) { m_leftDistribution = v; return true; }
    bool SetRightDistribution(float v) { m_rightDistribution = v; return true; }

private:
    CQelBTest* m_test = nullptr;  // not owned: the test that holds this performance
    int m_executeNumber = 0;
    QString m_name;
    std::vector<double> m_dataX;
    std::vector<double> m_dataY;
    std::vector<double> m_forceData;
    QString m_info;
    // Both stay zero until they are set.
    float m_leftDistribution = 0.0f;
    float m_rightDistribution = 0.0f;
};
