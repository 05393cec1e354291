#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Records every alert that is shown and answers it by pressing the button with the chosen text
// (or the first button), as a user would, once its modal loop runs.
class AlertWatcher : public QObject {
    Q_OBJECT
public:
    AlertWatcher();
    ~AlertWatcher() override;

    void answerWith(const QString& buttonText) { m_answer = buttonText; }
    // Called while the alert's modal loop runs, before it is answered.
    void whileShown(std::function<void()> action) { m_whileShown = std::move(action); }

    const QStringList& texts() const { return m_texts; }
    // The text behind each alert's detail button; empty for alerts without one.
    const QStringList& details() const { return m_details; }
    // The button titles of each alert, in order.
    const QList<QStringList>& buttons() const { return m_buttons; }
    int count() const { return int(m_texts.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QObject* box);

    QString m_answer;
    std::function<void()> m_whileShown;
    QStringList m_texts;
    QStringList m_details;
    QList<QStringList> m_buttons;
};
