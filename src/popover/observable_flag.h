#pragma once

#include <QObject>

namespace skimbolt {

// A Bool owned by one view and written by another that it hands a binding to: the owner keeps
// it (and its value survives the writer being rebuilt); both see changes through `changed`.
class ObservableFlag : public QObject {
    Q_OBJECT
public:
    explicit ObservableFlag(QObject* parent = nullptr) : QObject(parent) {}

    bool value() const { return value_; }
    void set(bool value) {
        if (value == value_) return;
        value_ = value;
        Q_EMIT changed(value_);
    }

Q_SIGNALS:
    void changed(bool value);

private:
    bool value_ = false;
};

}  // namespace skimbolt
