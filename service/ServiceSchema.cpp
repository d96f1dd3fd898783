/*
 * Collects the SQL that creates every table and index of the service's state file. The core tables
 * come first: settings, school structure, pupils, accounts, devices and tokens, receipts,
 * payments, deadlines, attendance, timetable, records, the mutation log and cash. Each action
 * module's own schema text is then appended in a fixed order. Every statement uses IF NOT EXISTS,
 * so running the text against a file that already has the tables creates nothing and changes no
 * columns. Many tables carry a revision_id that starts at 1.
 */
#include "ServiceSchema.h"

#include "StudentFileActions.h"
#include "PreinscriptionActions.h"
#include "DeskData.h"
#include "TimetableActions.h"
#include "PedagogyActions.h"
#include "PreinscriptionDesk.h"

// Returns one text holding many semicolon-separated statements, so whatever runs it must execute
// it as a script, not as a single statement. Money columns (fees, balances, amounts, cash totals)
// are INTEGER. tokens keeps only token_hash, the value authenticate looks up after hashing the
// bearer token. enseignants.id references employees(id), so a teacher row shares its key with an
// employee row.
QString serviceSchemaSql()
{
    // Several constraints here drive behaviour elsewhere. The partial unique index on
    // payments.receipt_number lets any number of payments have no receipt number, while two
    // payments can never share one. client_mutation_id is unique in payments and is the key of
    // mutations, so replaying the same mutation cannot insert a second row. attendances allows one
    // row per pupil, date and creneau_id, with 'journee' standing for a whole-day mark. seating
    // keys on (class_id, student_id), so a pupil has one seat per class. The module schemas are
    // appended after this text.
    return QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS etablissements (
  id INTEGER PRIMARY KEY,
  nom TEXT NOT NULL,
  ville TEXT NOT NULL,
  commune TEXT,
  telephone TEXT,
  email TEXT
);

CREATE TABLE IF NOT EXISTS niveaux (
  id INTEGER PRIMARY KEY,
  code TEXT,
  libelle TEXT NOT NULL,
  ordre INTEGER NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS classes (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  niveau_id INTEGER REFERENCES niveaux(id),
  school_year TEXT NOT NULL,
  frais_inscription INTEGER NOT NULL,
  scolarite_annuelle INTEGER NOT NULL,
  salle_id TEXT,
  mode TEXT NOT NULL DEFAULT 'libre',
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS students (
  id TEXT PRIMARY KEY,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  class_id TEXT REFERENCES classes(id),
  sexe TEXT,
  date_naissance TEXT,
  telephone_parent TEXT,
  statut_eleve TEXT,
  matricule TEXT,
  search_key TEXT NOT NULL,
  origin_device_id TEXT,
  origin_local_id TEXT,
  revision_id INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS idx_students_class ON students(class_id);
CREATE INDEX IF NOT EXISTS idx_students_origin ON students(origin_device_id, origin_local_id);

CREATE TABLE IF NOT EXISTS balances (
  student_id TEXT PRIMARY KEY REFERENCES students(id),
  balance INTEGER NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS employees (
  id TEXT PRIMARY KEY,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  role TEXT NOT NULL,
  kind TEXT NOT NULL,
  telephone TEXT,
  search_key TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  telephone TEXT UNIQUE,
  password_hash TEXT NOT NULL,
  prenom TEXT NOT NULL,
  nom TEXT NOT NULL,
  role TEXT NOT NULL,
  etablissement_id INTEGER REFERENCES etablissements(id),
  is_gerant INTEGER NOT NULL DEFAULT 0,
  is_mandataire INTEGER NOT NULL DEFAULT 0,
  employee_id TEXT REFERENCES employees(id),
  teacher_profile_id TEXT,
  is_demo INTEGER NOT NULL DEFAULT 0,
  password_changed INTEGER NOT NULL DEFAULT 0,
  active INTEGER NOT NULL DEFAULT 1,
  avatar_version INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS avatars (
  user_id INTEGER PRIMARY KEY REFERENCES users(id),
  content_type TEXT NOT NULL,
  bytes BLOB NOT NULL,
  updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS devices (
  id TEXT PRIMARY KEY,
  user_id INTEGER REFERENCES users(id),
  device_name TEXT,
  revoked INTEGER NOT NULL DEFAULT 0,
  revoked_at TEXT,
  first_seen_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  last_seen_at TEXT,
  client_marked_at TEXT
);

CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  device_id TEXT,
  device_name TEXT,
  created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
  last_used_at TEXT,
  revoked INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS receipt_books (
  id INTEGER PRIMARY KEY,
  device_id TEXT NOT NULL,
  start_number INTEGER NOT NULL,
  end_number INTEGER NOT NULL,
  signature TEXT NOT NULL,
  user_id INTEGER,
  issued_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_receipt_books_device ON receipt_books(device_id, start_number);

CREATE TABLE IF NOT EXISTS payments (
  id INTEGER PRIMARY KEY,
  student_id TEXT NOT NULL REFERENCES students(id),
  amount INTEGER NOT NULL,
  method TEXT NOT NULL,
  receipt_number INTEGER,
  receipt_book_id INTEGER REFERENCES receipt_books(id),
  device_id TEXT,
  client_mutation_id TEXT UNIQUE,
  source TEXT NOT NULL,
  paid_at TEXT NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_payments_receipt ON payments(receipt_number) WHERE receipt_number IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_payments_student ON payments(student_id);

CREATE TABLE IF NOT EXISTS deadlines (
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL REFERENCES students(id),
  libelle TEXT NOT NULL,
  amount INTEGER NOT NULL,
  paid_amount INTEGER NOT NULL DEFAULT 0,
  due_date TEXT NOT NULL,
  ordre INTEGER NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX IF NOT EXISTS idx_deadlines_student ON deadlines(student_id, ordre);

CREATE TABLE IF NOT EXISTS attendances (
  id INTEGER PRIMARY KEY,
  student_id TEXT NOT NULL REFERENCES students(id),
  class_id TEXT,
  creneau_id TEXT NOT NULL DEFAULT 'journee',
  date TEXT NOT NULL,
  statut TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1,
  UNIQUE (student_id, date, creneau_id)
);
CREATE INDEX IF NOT EXISTS idx_attendances_date ON attendances(date, statut);

CREATE TABLE IF NOT EXISTS matieres (
  id TEXT PRIMARY KEY,
  nom TEXT NOT NULL,
  code TEXT,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS enseignants (
  id TEXT PRIMARY KEY REFERENCES employees(id),
  nom TEXT NOT NULL,
  prenom TEXT,
  matiere_id TEXT REFERENCES matieres(id),
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS creneaux (
  id TEXT PRIMARY KEY,
  libelle TEXT NOT NULL,
  heure_debut TEXT NOT NULL,
  heure_fin TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT 'cours',
  ordre INTEGER NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS salles (
  id TEXT PRIMARY KEY,
  nom TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT 'classe',
  active INTEGER NOT NULL DEFAULT 1,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS seances (
  id TEXT PRIMARY KEY,
  class_id TEXT NOT NULL REFERENCES classes(id),
  matiere_id TEXT NOT NULL REFERENCES matieres(id),
  enseignant_id TEXT REFERENCES enseignants(id),
  creneau_id TEXT NOT NULL REFERENCES creneaux(id),
  salle_id TEXT REFERENCES salles(id),
  annee_scolaire_id TEXT NOT NULL,
  day_of_week TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS events (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  type TEXT NOT NULL,
  date_start TEXT NOT NULL,
  date_end TEXT NOT NULL,
  description TEXT,
  lieu TEXT,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS supplies (
  id TEXT PRIMARY KEY,
  class_id TEXT NOT NULL REFERENCES classes(id),
  libelle TEXT NOT NULL,
  quantite_recommandee INTEGER NOT NULL DEFAULT 1,
  est_obligatoire INTEGER NOT NULL DEFAULT 1,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS school_records (
  id TEXT PRIMARY KEY,
  record_type TEXT NOT NULL,
  student_id TEXT REFERENCES students(id),
  payload TEXT NOT NULL,
  recorded_at TEXT NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS life_records (
  id TEXT PRIMARY KEY,
  record_type TEXT NOT NULL,
  student_id TEXT REFERENCES students(id),
  user_id INTEGER REFERENCES users(id),
  record_date TEXT,
  payload TEXT NOT NULL,
  device_id TEXT,
  recorded_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_life_records_type ON life_records(record_type);

CREATE TABLE IF NOT EXISTS seating (
  class_id TEXT NOT NULL REFERENCES classes(id),
  student_id TEXT NOT NULL REFERENCES students(id),
  row_num INTEGER NOT NULL,
  col_num INTEGER NOT NULL,
  revision_id INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (class_id, student_id)
);

CREATE TABLE IF NOT EXISTS mutations (
  client_mutation_id TEXT PRIMARY KEY,
  device_id TEXT,
  user_id INTEGER,
  local_id INTEGER,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  action TEXT NOT NULL,
  payload TEXT NOT NULL,
  client_created_at TEXT,
  received_at TEXT NOT NULL,
  outcome TEXT NOT NULL,
  result TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_mutations_device ON mutations(device_id, received_at);

CREATE TABLE IF NOT EXISTS cash_movements (
  id INTEGER PRIMARY KEY,
  entity_id TEXT NOT NULL UNIQUE,
  device_id TEXT NOT NULL,
  user_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  amount INTEGER NOT NULL,
  motif TEXT NOT NULL,
  beneficiaire TEXT,
  client_mutation_id TEXT NOT NULL,
  received_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_cash_movements_device ON cash_movements(device_id);

CREATE TABLE IF NOT EXISTS cash_closures (
  id INTEGER PRIMARY KEY,
  entity_id TEXT NOT NULL UNIQUE,
  device_id TEXT NOT NULL,
  user_id INTEGER NOT NULL,
  date_jour TEXT NOT NULL,
  total_systeme INTEGER NOT NULL,
  total_declare INTEGER NOT NULL,
  ecart INTEGER NOT NULL,
  commentaire TEXT,
  client_mutation_id TEXT NOT NULL,
  received_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_cash_closures_device ON cash_closures(device_id, date_jour);
)SQL") + timetableactions::schemaSql() + preinscriptionactions::schemaSql() + desk::schemaSql() +
       pedagogyactions::schemaSql() + studentfileactions::schemaSql() + preinscriptiondesk::schemaSql();
}
