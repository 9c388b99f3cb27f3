/*
 * Records what the card control reports: the recorder attaches itself when built, and on each
 * notification it appends the control's current state and error to the shared log, then runs the
 * log's hook; the look-ups and reportText read that log.
 */
#include "tests/support/CardReports.h"

#include "card/CardControl.h"
#include "services/TextCtrl.h"

#include <QFile>

#include <algorithm>

namespace testsupport {

CardReportRecorder::CardReportRecorder(CardControl& control, std::shared_ptr<CardReportLog> log)
    : m_control(control), m_log(std::move(log))
{
    control.Attach(this);
}

void CardReportRecorder::Update(CardOperationControl&)
{
    // State and error come from the control given at construction, not from the argument.
    const CardReport p{m_control.GetState(), m_control.GetError()};
    m_log->reports.push_back(p);
    if (m_log->hook)
        m_log->hook(p);
}

std::size_t CardReports::count(CardReport p) const
{
    return std::size_t(std::count(log->reports.begin(), log->reports.end(), p));
}

std::vector<CardReport> CardReports::after(CardReport p, int occurrence) const
{
    int n = 0;
    // Occurrences count from 1: over A, B, A, C, after(A, 2) gives {C}, and an occurrence below 1
    // matches nothing.
    for (std::size_t i = 0; i < log->reports.size(); ++i)
        if (log->reports[i] == p && ++n == occurrence)
            return std::vector<CardReport>(log->reports.begin() + long(i) + 1, log->reports.end());
    return {};
}

std::string reportText(const std::vector<CardReport>& reports)
{
    std::string t;
    for (const CardReport& p : reports)
        t += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
    return t;
}

bool loadEnglishTexts()
{
    // The path is fixed at build time from the source directory, so it does not depend on the
    // working directory.
    QFile english(QStringLiteral(KELVO_SOURCE_DIR "/resources/Languages/English.xml"));
    if (!english.open(QIODevice::ReadOnly))
        return false;
    TextCtrl::GetInstance().LoadBytes(english.readAll());
    return true;
}

} // namespace testsupport
