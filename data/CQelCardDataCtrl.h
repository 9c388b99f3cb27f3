#pragma once
// The Cards table: which person a card belongs to. Not watched; its set-up creates the person index.
#include "data/CQelCard.h"
#include "data/CaQelDataCtrl.h"

#include <string>

class CQelCardDataCtrl : public CaQelDataCtrl<CQelCard> {
public:
    static constexpr const char* kCreateText =
        "CREATE TABLE Cards (ID INTEGER PRIMARY KEY,PersonID INTEGER,CardType TEXT(1),StartHour INTEGER,EndHour "
        "INTEGER,CardIssued REAL,CardExpires REAL,WelcomeName TEXT(15),Comments TEXT,SupervisorID INTEGER,FOREIGN KEY "
        "(PersonID) REFERENCES Persons,FOREIGN KEY (SupervisorID) REFERENCES Persons);";
    static constexpr const char* kCreateIndexText = "CREATE INDEX IF NOT EXISTS cards_person ON Cards(PersonID);";

    // Creates the table when missing; otherwise (it existed, the check or the create failed) the index.
    explicit CQelCardDataCtrl(CaQelDatabase* database);
    ~CQelCardDataCtrl() = default;

    bool CreateTable();
    bool CreateIndex();
    // The PersonID of the card's row (low 32 bits); 0 without a row, for a NULL PersonID or on failure.
    int GetPersonID(int cardID);
    // The WelcomeName of the card's row as 8-bit (Windows-1252) text; "0" without a row or on failure,
    // empty for a NULL name.
    std::string GetWelcomeName(int cardID);

    // Takes the next identifier, which the record receives when the row is stored.
    bool Insert(CQelCard& card) override;
    bool Delete(CQelCard& card) override;
    bool Update(CQelCard& card) override;
};
