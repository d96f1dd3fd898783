-- Korvane Desktop: initial local tables (migration 1, "create_initial_tables").
-- Applied once per database; never edit this text after release: its checksum is recorded.

CREATE TABLE IF NOT EXISTS offline_mutations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    client_mutation_id TEXT NOT NULL UNIQUE,
    entity_type TEXT NOT NULL,
    entity_id TEXT,
    action TEXT NOT NULL,
    payload TEXT NOT NULL,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    status TEXT DEFAULT 'PENDING'
);

CREATE INDEX IF NOT EXISTS idx_mutations_status ON offline_mutations(status);

CREATE TABLE IF NOT EXISTS classes (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    school_year TEXT NOT NULL,
    frais_inscription INTEGER NOT NULL DEFAULT 0,
    scolarite_annuelle INTEGER NOT NULL DEFAULT 0,
    revision_id INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS students (
    id TEXT PRIMARY KEY,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    class_id TEXT,
    revision_id INTEGER NOT NULL DEFAULT 0,
    is_local_only INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS attendances (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    class_id TEXT,
    creneau_id TEXT NOT NULL DEFAULT 'journee',
    date TEXT NOT NULL,
    status TEXT NOT NULL,
    is_synced INTEGER NOT NULL DEFAULT 0,
    server_revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (student_id) REFERENCES students(id),
    UNIQUE (student_id, date, creneau_id)
);

CREATE TABLE IF NOT EXISTS grades (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    subject TEXT NOT NULL,
    score REAL NOT NULL,
    max_score REAL DEFAULT 20.0,
    date TEXT NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    server_revision_id INTEGER DEFAULT 0,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    receipt_number INTEGER NOT NULL,
    student_id TEXT NOT NULL,
    amount REAL NOT NULL,
    method TEXT NOT NULL,
    status TEXT DEFAULT 'PENDING',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS sync_metadata (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS employees (
    id TEXT PRIMARY KEY,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    role TEXT,
    kind TEXT NOT NULL DEFAULT 'personnel',
    revision_id INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS employee_attendances (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL,
    date TEXT NOT NULL,
    time TEXT NOT NULL,
    type TEXT NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    server_revision_id INTEGER DEFAULT 0,
    FOREIGN KEY (employee_id) REFERENCES employees(id)
);

CREATE TABLE IF NOT EXISTS student_balances (
    student_id TEXT PRIMARY KEY,
    balance REAL DEFAULT 0,
    revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_signalements (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    type TEXT NOT NULL,
    description TEXT NOT NULL,
    date TEXT NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_conges (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    date_debut TEXT NOT NULL,
    date_fin TEXT NOT NULL,
    motif TEXT NOT NULL,
    statut TEXT DEFAULT 'en_attente',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS offline_exam_results (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    type_examen TEXT NOT NULL,
    score REAL NOT NULL,
    max_score REAL DEFAULT 20.0,
    mention TEXT,
    date TEXT NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_conseils_classe (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    date_conseil TEXT NOT NULL,
    lieu TEXT NOT NULL,
    ordre_du_jour TEXT NOT NULL,
    decision_generale TEXT,
    statut TEXT DEFAULT 'tenu',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (class_id) REFERENCES classes(id)
);

CREATE TABLE IF NOT EXISTS offline_cash_closures (
    id TEXT PRIMARY KEY,
    date_jour TEXT NOT NULL,
    total_systeme REAL NOT NULL,
    total_declare REAL NOT NULL,
    ecart REAL NOT NULL,
    commentaire TEXT,
    statut TEXT DEFAULT 'soumise',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS offline_absence_justifications (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    date TEXT NOT NULL,
    motif TEXT NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS schedules (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    matiere_id TEXT,
    enseignant_id TEXT,
    creneau_id TEXT,
    salle_id TEXT,
    annee_scolaire_id TEXT,
    teacher_name TEXT,
    subject_name TEXT NOT NULL,
    room_name TEXT,
    day_of_week TEXT NOT NULL,
    start_time TEXT NOT NULL,
    end_time TEXT NOT NULL,
    revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (class_id) REFERENCES classes(id)
);

CREATE TABLE IF NOT EXISTS schedule_creneaux (
    id TEXT PRIMARY KEY,
    libelle TEXT NOT NULL,
    heure_debut TEXT NOT NULL,
    heure_fin TEXT NOT NULL,
    type TEXT NOT NULL DEFAULT 'cours',
    ordre INTEGER NOT NULL DEFAULT 0,
    revision_id INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS schedule_salles (
    id TEXT PRIMARY KEY,
    nom TEXT NOT NULL,
    type TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    revision_id INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS schedule_matieres (
    id TEXT PRIMARY KEY,
    nom TEXT NOT NULL,
    code TEXT,
    revision_id INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS schedule_enseignants (
    id TEXT PRIMARY KEY,
    nom TEXT NOT NULL,
    prenom TEXT,
    revision_id INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS schedule_plages (
    classe_id TEXT PRIMARY KEY,
    classe TEXT NOT NULL,
    mode TEXT NOT NULL DEFAULT 'libre',
    revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (classe_id) REFERENCES classes(id)
);

CREATE TABLE IF NOT EXISTS offline_cash_movements (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    amount REAL NOT NULL,
    motif TEXT NOT NULL,
    beneficiaire TEXT,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    is_synced BOOLEAN DEFAULT 0
);

CREATE TABLE IF NOT EXISTS payment_deadlines (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    libelle TEXT NOT NULL,
    amount REAL NOT NULL,
    paid_amount REAL DEFAULT 0,
    due_date TEXT NOT NULL,
    status TEXT NOT NULL,
    revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_payment_promises (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    date_promesse TEXT NOT NULL,
    montant_promis REAL NOT NULL,
    contact_parent TEXT,
    note TEXT,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS school_events (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    type TEXT NOT NULL,
    date_start TEXT NOT NULL,
    date_end TEXT NOT NULL,
    description TEXT,
    lieu TEXT,
    is_synced BOOLEAN DEFAULT 0,
    revision_id INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS offline_wave_deposits (
    id TEXT PRIMARY KEY,
    reference_transaction TEXT NOT NULL,
    montant REAL NOT NULL,
    telephone_client TEXT,
    student_id TEXT,
    date_depot TEXT NOT NULL,
    statut TEXT DEFAULT 'en_attente',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_demandes_raf (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    etablissement_origine TEXT,
    motif TEXT,
    statut TEXT DEFAULT 'en_attente',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS school_supplies (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    libelle TEXT NOT NULL,
    quantite_recommandee INTEGER DEFAULT 1,
    est_obligatoire BOOLEAN DEFAULT 1,
    revision_id INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (class_id) REFERENCES classes(id)
);

CREATE TABLE IF NOT EXISTS offline_supply_distributions (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    supply_id TEXT NOT NULL,
    date_remise TEXT NOT NULL,
    est_complet BOOLEAN DEFAULT 1,
    remarque TEXT,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id),
    FOREIGN KEY (supply_id) REFERENCES school_supplies(id)
);

CREATE TABLE IF NOT EXISTS offline_sorties_anticipees (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    personne_retrait_nom TEXT NOT NULL,
    personne_retrait_lien TEXT NOT NULL,
    motif TEXT NOT NULL,
    heure_sortie TEXT NOT NULL,
    statut TEXT DEFAULT 'confirmee',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_suppleances (
    id TEXT PRIMARY KEY,
    date TEXT NOT NULL,
    enseignant_absent_id TEXT NOT NULL,
    enseignant_remplacant_id TEXT NOT NULL,
    motif TEXT,
    statut TEXT DEFAULT 'confirme',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (enseignant_absent_id) REFERENCES employees(id),
    FOREIGN KEY (enseignant_remplacant_id) REFERENCES employees(id)
);

CREATE TABLE IF NOT EXISTS offline_class_seating (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    student_id TEXT NOT NULL,
    row_num INTEGER NOT NULL,
    col_num INTEGER NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (class_id) REFERENCES classes(id),
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_billets_reprise (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    date_reprise TEXT NOT NULL,
    motif TEXT NOT NULL,
    conditions_reprise TEXT,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_annonces (
    id TEXT PRIMARY KEY,
    titre TEXT NOT NULL,
    contenu TEXT NOT NULL,
    type TEXT NOT NULL,
    audience TEXT NOT NULL,
    date_publication TEXT NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS offline_infirmerie_visites (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    heure_arrivee TEXT NOT NULL,
    symptomes TEXT NOT NULL,
    soins_administres TEXT NOT NULL,
    decision TEXT NOT NULL,
    temperature REAL,
    contact_parent_appele BOOLEAN DEFAULT 0,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_delegations (
    id TEXT PRIMARY KEY,
    employee_id TEXT NOT NULL,
    type_delegation TEXT NOT NULL,
    date_debut TEXT NOT NULL,
    date_fin TEXT NOT NULL,
    motif TEXT,
    statut TEXT DEFAULT 'active',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (employee_id) REFERENCES employees(id)
);

CREATE TABLE IF NOT EXISTS offline_cantine_pointages (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    date_repas TEXT NOT NULL,
    menu TEXT,
    a_mange BOOLEAN DEFAULT 1,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_transport_pointages (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    ligne_bus TEXT NOT NULL,
    arret TEXT NOT NULL,
    type_trajet TEXT NOT NULL,
    date_trajet TEXT NOT NULL,
    est_present BOOLEAN DEFAULT 1,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_cahier_texte (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    matiere TEXT NOT NULL,
    date_cours TEXT NOT NULL,
    titre_lecon TEXT NOT NULL,
    contenu_seance TEXT NOT NULL,
    devoir_a_faire TEXT,
    date_limite_devoir TEXT,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (class_id) REFERENCES classes(id)
);

CREATE TABLE IF NOT EXISTS offline_book_loans (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    titre_livre TEXT NOT NULL,
    code_isbn_ou_cote TEXT,
    date_emprunt TEXT NOT NULL,
    date_retour_prevue TEXT NOT NULL,
    date_retour_effective TEXT,
    statut TEXT DEFAULT 'en_cours',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_internat_pointages (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    numero_chambre TEXT NOT NULL,
    date_nuit TEXT NOT NULL,
    statut TEXT NOT NULL,
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);

CREATE TABLE IF NOT EXISTS offline_regularisations_trop_percu (
    id TEXT PRIMARY KEY,
    student_id TEXT NOT NULL,
    montant REAL NOT NULL,
    type_action TEXT NOT NULL,
    motif TEXT NOT NULL,
    date_demande TEXT NOT NULL,
    statut TEXT DEFAULT 'traitee',
    is_synced BOOLEAN DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    FOREIGN KEY (student_id) REFERENCES students(id)
);
