/*
 * Carries out the backup and restore commands, turning their outcomes into messages and exit
 * codes. For a data folder, the folder lock decides how the cluster is used: a backup that gets
 * the lock starts the cluster itself, and one that does not reads from the cluster already
 * running, while a restore stops without the lock. A restore tests the archive before it touches
 * the cluster, and saves a user's existing data before replacing it.
 */
#include "backup/commands.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>

#include "backup/backup.h"
#include "backup/rotation.h"
#include "backup/upgrade.h"
#include "db/cluster.h"
#include "db/pg.h"
#include "util/instance.h"

namespace fs = std::filesystem;

namespace pennix::backup {

namespace {

std::string backups_folder(const Settings& s) {
  return (fs::path(s.data_dir) / "backups").string();
}

Target target_for(const Settings& s, std::string conninfo) {
  const std::string folder =
      s.data_dir.empty() ? fs::temp_directory_path().string() : backups_folder(s);
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  return {std::move(conninfo), s.pg_bin_dir, (fs::path(folder) / "backup.log").string()};
}

void report_written(const std::string& path, const TableCounts& counts) {
  std::cout << "pennix-backend: backup written to " << path << " (" << counts.size() << " tables, "
            << total_rows(counts) << " rows)" << std::endl;
}

}  // namespace

int run_backup_command(const Settings& s, const std::string& file) {
  try {
    // A shared database has no folder to lock and no cluster to start or stop here, so the dump
    // goes straight to database_url.
    if (shared_database(s)) {
      report_written(file, write_backup(target_for(s, s.database_url), file));
      return 0;
    }
    if (data_folder_major(s.data_dir).empty()) {
      std::cerr << "pennix-backend: " << s.data_dir << " holds no database to back up" << std::endl;
      return 1;
    }
    // Failing to get the lock is no error for a backup: the snapshot taken in write_backup stays
    // consistent beside a working backend.
    auto lock = util::DataFolderLock::take(s.data_dir);
    db::Cluster cluster(s.data_dir, s.pg_bin_dir);
    if (lock) {
      // No backend runs on the folder: its cluster runs for the backup only. A cluster of
      // another major version is left alone (the backend's start upgrades it).
      if (needs_upgrade(s.data_dir, s.pg_bin_dir))
        throw VersionStop("the data folder's cluster is PostgreSQL " +
                          data_folder_major(s.data_dir) + ", not " + server_major(s.pg_bin_dir) +
                          ": start pennix-backend on it once to upgrade it (that takes a backup "
                          "first)");
      // Reached only with the lock held and a matching major version, as a running backend has
      // already started the cluster on its folder.
      cluster.start();
    }
    const auto counts = write_backup(target_for(s, cluster.conninfo()), file);
    cluster.stop();
    report_written(fs::absolute(file).string(), counts);
    return 0;
  } catch (const VersionStop& e) {
    // This handler comes before the general one so that a version mismatch keeps its own exit
    // code.
    std::cerr << "pennix-backend: " << e.what() << std::endl;
    return kVersionStopExit;
  } catch (const std::exception& e) {
    std::cerr << "pennix-backend: backup failed: " << e.what() << std::endl;
    return 1;
  }
}

int run_restore_command(const Settings& s, const std::string& file, bool force) {
  if (shared_database(s)) {
    std::cerr << "pennix-backend: --restore works on a data folder (--data), not on "
                 "--database-url; use pg_restore for a shared database"
              << std::endl;
    return 2;
  }
  try {
    // The folder may not exist yet, as restoring into a new one is allowed.
    fs::create_directories(s.data_dir);
    ::chmod(s.data_dir.c_str(), 0700);
    auto lock = util::DataFolderLock::take(s.data_dir);
    // Unlike a backup, a restore cannot share the cluster, because the swap ends the sessions on
    // the database and renames it beneath them.
    if (!lock) {
      std::cerr << "pennix-backend: a pennix-backend is running on " << s.data_dir
                << "; stop it before restoring into it" << std::endl;
      return kFolderInUseExit;
    }
    // The connection string is filled in once the cluster runs; listing the archive does not need
    // it. Testing the file first means that an unreadable one leaves the cluster as it was.
    Target target = target_for(s, "");
    if (!readable_archive(target, file)) {
      std::cerr << "pennix-backend: " << file
                << " is not a backup this PostgreSQL can read (pg_restore --list fails; see "
                << target.log_path << ")" << std::endl;
      return 1;
    }
    prepare_cluster(s.data_dir, s.pg_bin_dir, std::cout);
    db::Cluster cluster(s.data_dir, s.pg_bin_dir);
    cluster.start();
    target.conninfo = cluster.conninfo();
    bool live = false;
    {
      // The inner block closes this connection before restore_backup has to rename the database.
      db::Connection conn(target.conninfo);
      live = holds_user_data(conn);
    }
    // Without user data the restore goes ahead with or without force, and no backup is taken
    // first. Force matters only for a folder in use by an account.
    if (live && !force) {
      std::cerr << "pennix-backend: refusing to restore: the data folder " << s.data_dir
                << " holds a user's data, which the restore would replace. Restore into a new "
                   "folder (--data NEW_FOLDER), or add --force to replace it (its data is "
                   "backed up into "
                << backups_folder(s) << " first)" << std::endl;
      return kRefusedLiveFolderExit;
    }
    if (live) {
      // A name no file has: the backup being restored may itself be an earlier one of these,
      // taken within the same second.
      const std::string stamp =
          scheduled_backup_name(std::chrono::system_clock::now()).substr(7, 15);  // YYYYMMDD-HHMMSS
      std::string saved;
      // The empty name makes the loop run at least once. It tries
      // "pennix-before-restore-STAMP.dump", then the same with "-2" and "-3" before the extension,
      // until one is free. A name already taken must not be used, since write_backup would rename
      // over that file, possibly the one about to be restored.
      for (int n = 1; saved.empty() || fs::exists(saved); ++n) {
        std::string name = "pennix-before-restore-";
        name += stamp;
        if (n > 1) {
          name += '-';
          name += std::to_string(n);
        }
        name += ".dump";
        saved = (fs::path(backups_folder(s)) / name).string();
      }
      // A failure here throws, so the current data is not replaced unless its copy has been
      // written and flushed.
      const auto counts = write_backup(target, saved);
      std::cout << "pennix-backend: the data folder's current data was saved to " << saved << " ("
                << counts.size() << " tables, " << total_rows(counts) << " rows)" << std::endl;
    }
    const auto report = restore_backup(target, file);
    cluster.stop();
    // Differing counts throw in restore_backup, so this message means either that all tables
    // matched or that no usable manifest was found.
    std::cout << "pennix-backend: restored " << file << " into " << s.data_dir << ": "
              << report.counts.size() << " tables, " << total_rows(report.counts) << " rows"
              << (report.compared ? "; every table's rows match the backup's manifest"
                                  : "; the backup has no manifest beside it "
                                    "(FILE.counts.json), so the rows could not be compared")
              << std::endl;
    return 0;
  } catch (const VersionStop& e) {
    std::cerr << "pennix-backend: " << e.what() << std::endl;
    return kVersionStopExit;
  } catch (const std::exception& e) {
    std::cerr << "pennix-backend: restore failed: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace pennix::backup
