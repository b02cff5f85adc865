#include "ui/AccessibleRoles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1StringView>

#include "ui/Bevel.h"
#include "ui/Form.h"
#include "ui/PictureView.h"
#include "ui/StatusBar.h"

namespace vendrola {
namespace {

// Qt asks with the class names of the object's class and its bases, most
// derived first; these widgets declare no class name of their own (the
// windows' Form neither), so they come as QWidget.
QAccessibleInterface* RoleOf(const QString& className, QObject* object) {
  if (className != QLatin1StringView("QWidget")) return nullptr;
  if (auto* form = dynamic_cast<Form*>(object))
    return new QAccessibleWidget(form, QAccessible::Window);
  if (auto* view = dynamic_cast<PictureView*>(object))
    return new QAccessibleWidget(view, QAccessible::Graphic);
  if (auto* bevel = dynamic_cast<Bevel*>(object))
    return new QAccessibleWidget(bevel, QAccessible::Separator);
  if (auto* bar = dynamic_cast<StatusBar*>(object))
    return new QAccessibleWidget(bar, QAccessible::StatusBar);
  return nullptr;
}

}  // namespace

void UseAccessibleRoles() {
  // Installed after the application's own factories, and so asked first.
  static const bool installed = [] {
    QAccessible::installFactory(RoleOf);
    return true;
  }();
  (void)installed;
}

}  // namespace vendrola
