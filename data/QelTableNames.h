#pragma once
// The tables of the shared database file. Table names that reach an SQL text come from this fixed set
// only, never from outside input (a name read from the file is looked up and quoted instead).
enum class QelTable {
    Groups,
    Persons,
    BalanceMazes,
    BalanceProtocols,
    BalanceProtocolPerformances,
    BalanceProtocolPerformanceTypes,
    BalanceTests,
    BalanceTestPerformances,
    BalanceTrainings,
    Cards,
    Users,
    LoggedUsers,
    BalanceUsers,
    TestReferences,
    SoftwareVersion,
};

constexpr const char* QelTableName(QelTable table)
{
    switch (table) {
    case QelTable::Groups: return "Groups";
    case QelTable::Persons: return "Persons";
    case QelTable::BalanceMazes: return "BalanceMazes";
    case QelTable::BalanceProtocols: return "BalanceProtocols";
    case QelTable::BalanceProtocolPerformances: return "BalanceProtocolPerformances";
    case QelTable::BalanceProtocolPerformanceTypes: return "BalanceProtocolPerformanceTypes";
    case QelTable::BalanceTests: return "BalanceTests";
    case QelTable::BalanceTestPerformances: return "BalanceTestPerformances";
    case QelTable::BalanceTrainings: return "BalanceTrainings";
    case QelTable::Cards: return "Cards";
    case QelTable::Users: return "Users";
    case QelTable::LoggedUsers: return "LoggedUsers";
    case QelTable::BalanceUsers: return "BalanceUsers";
    case QelTable::TestReferences: return "TestReferences";
    case QelTable::SoftwareVersion: return "SoftwareVersion";
    }
    return "";
}
