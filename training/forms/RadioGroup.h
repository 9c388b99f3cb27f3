#pragma once
// A captioned group of radio buttons with an item index, as the settings windows use it. A new index,
// whether chosen by a touch or set in code, runs the click handler once; setting the index it already
// has runs nothing. Index -1: no item chosen. The items are written in the group's font, not bold: each is
// given it, since under a style sheet a group box's controls do not take its font by themselves.
#include <QGroupBox>
#include <QStringList>

#include <functional>
#include <vector>

class QButtonGroup;
class QRadioButton;

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    // Replaces the items (the index becomes -1 without running the handler).
    void setItems(const QStringList& items);
    QStringList items() const;
    int itemCount() const { return int(m_buttons.size()); }

    int itemIndex() const { return m_index; }
    // Out-of-range indices count as -1.
    void setItemIndex(int index);

    void setClickHandler(std::function<void()> handler) { m_handler = std::move(handler); }

    // The radio button of an item (for touches in tests); null out of range.
    QRadioButton* button(int index) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void chosen(int index);
    QFont itemFont() const;

    QButtonGroup* m_group;
    std::vector<QRadioButton*> m_buttons;
    int m_index = -1;
    bool m_silent = false;
    std::function<void()> m_handler;
};
