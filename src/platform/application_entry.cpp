/*
 * Decides how strongly a window and its process point to a desktop entry. match tries the evidence
 * from strongest to weakest, window class, then id, then program, and returns at the first that
 * holds; the static helpers bring names into the form that is compared.
 */
#include "platform/application_entry.h"

#include <QStringList>

namespace skimbolt {

QString ApplicationEntry::programName(const QString& executable) {
    const qsizetype slash = executable.lastIndexOf(QLatin1Char('/'));
    // "/usr/bin/gedit" gives "gedit"; a name without a slash comes back whole.
    return slash < 0 ? executable : executable.mid(slash + 1);
}

bool ApplicationEntry::isLauncherProgram(const QString& name) {
    static const QStringList kLaunchers = {
        QStringLiteral("env"),  QStringLiteral("sh"),      QStringLiteral("bash"),
        QStringLiteral("dash"), QStringLiteral("python"),  QStringLiteral("python3"),
        QStringLiteral("perl"), QStringLiteral("java"),    QStringLiteral("flatpak"),
        QStringLiteral("snap"), QStringLiteral("wine"),    QStringLiteral("gjs"),
        QStringLiteral("node"), QStringLiteral("electron")};
    return kLaunchers.contains(name);
}

ApplicationEntry::Match ApplicationEntry::match(const QString& wmClass, const QString& wmInstance,
                                                const QString& exe) const {
    // A declared class that does not fit ends the match, even if the id or the program would have
    // agreed.
    if (!startupWMClass.isEmpty())
        return namesWindow(wmClass, wmInstance) ? Match::windowClass : Match::none;
    if (!wmClass.isEmpty() && !id.isEmpty() && wmClass.compare(id, Qt::CaseInsensitive) == 0)
        return Match::id;
    const QString program = programName(executable);
    // An entry that runs "gedit" matches the process "/usr/bin/gedit" by the last part of its
    // path.
    if (!program.isEmpty() && !isLauncherProgram(program) && !exe.isEmpty() &&
        (executable == exe || programName(exe) == program))
        return Match::executable;
    return Match::none;
}

bool ApplicationEntry::namesWindow(const QString& wmClass, const QString& wmInstance) const {
    const QString named = withoutProfile(startupWMClass);
    // Without this, a StartupWMClass of blanks would equal the empty class of a window that gives
    // none.
    if (named.isEmpty()) return false;
    return withoutProfile(wmClass).compare(named, Qt::CaseInsensitive) == 0 ||
           withoutProfile(wmInstance) == named;
}

QString ApplicationEntry::withoutProfile(const QString& name) {
    QString key = name.trimmed();
    if (key.endsWith(QLatin1Char(')'))) {
        // Only the last bracketed part goes: "a (b) (c)" becomes "a (b)".
        const qsizetype open = key.lastIndexOf(QLatin1String(" ("));
        if (open > 0) key.truncate(open);
    }
    return key;
}

}  // namespace skimbolt
