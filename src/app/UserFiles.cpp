/*
 * Builds the full paths of the program's per-user files and turns a failed write into one warning
 * box. Settings paths start from the config folder, the request copy's from the state folder.
 * After a failed write the caller hands the path and the errno to report_write_failure, which
 * words the cause through write_failure_reason.
 */
#include "app/UserFiles.h"

#include <cerrno>
#include <cstring>

#include "platform/rtl/sysutils.h"
#include "platform/rtl/user_folders.h"
#include "platform/vcl/forms.h"

namespace {

const char* const program_folder = "rontavel";

}  // namespace

std::string fpinit_path() {
  return rtl::user_folder(rtl::UserFolder::config, program_folder) + "fpinit.ini";
}

std::string header_settings_path() {
  const std::string settings = ChangeFileExt(Application->ExeName(), ".ini");
  // For /opt/app/journal.exe, settings is /opt/app/journal.ini and journal.ini is kept. Without a
  // slash, npos + 1 wraps to 0 and the whole name stays.
  return rtl::user_folder(rtl::UserFolder::config, program_folder) + settings.substr(settings.rfind('/') + 1);
}

std::string temp_xml_path() {
  return rtl::user_folder(rtl::UserFolder::state, program_folder) + "temp.xml";
}

AnsiString write_failure_reason(int error) {
  switch (error) {
    case EACCES:
      return "нет доступа"_a;
    case EPERM:
      return "операция не разрешена"_a;
    case ENOENT:
      return "нет такого файла или папки"_a;
    case ENOTDIR:
      return "часть пути не является папкой"_a;
    case EISDIR:
      return "на этом месте папка"_a;
    case EROFS:
      return "файловая система только для чтения"_a;
    case ENOSPC:
      return "нет места на диске"_a;
    case EDQUOT:
      return "превышена дисковая квота"_a;
    case ENAMETOOLONG:
      return "слишком длинное имя"_a;
    case ELOOP:
      return "слишком много символических ссылок"_a;
    case EIO:
      return "ошибка ввода-вывода"_a;
    case EBUSY:
      return "файл занят"_a;
    case EWOULDBLOCK:  // the lock of a settings file, held past the wait
      return "файл занят другой программой"_a;
    case EINVAL:
      return "недопустимое значение"_a;
    default:
      // An errno not listed above still gets a reason, in the C library's words.
      return rtl::utf8_to_cp1251(std::strerror(error));
  }
}

void report_write_failure(const std::string& path, int error, const AnsiString& consequence) {
  // The full stop is added here, so reason texts must not end in one.
  Application->MessageBox(
      "Не удалось записать файл "_a + rtl::shown_path(path) + ": " + write_failure_reason(error) + ".\n" + consequence,
      Application->Title(), MB_OK | MB_ICONWARNING);
}
