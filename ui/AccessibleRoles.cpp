#include "ui/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QLatin1StringView>
#include <QVariant>
#include <QWidget>

namespace vendrola {
namespace {

// Where a widget keeps the role it said.
constexpr char kRoleProperty[] = "vendrolaAccessibleRole";

// Qt asks with the class names of the object's class and its bases, most
// derived first; the program's own widgets declare no class name of their
// own, so they come as QWidget.
QAccessibleInterface* RoleOf(const QString& className, QObject* object) {
  if (className != QLatin1StringView("QWidget")) return nullptr;
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (!role.isValid()) return nullptr;
  return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void SayAccessibleRole(QWidget* widget, QAccessible::Role role) {
  widget->setProperty(kRoleProperty, static_cast<int>(role));
}

void InstallAccessibleRoles() {
  // Installed after the application's own factories, and so asked first.
  QAccessible::installFactory(RoleOf);
}

}  // namespace vendrola
