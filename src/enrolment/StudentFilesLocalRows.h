#pragma once

// The student files' payments follow their outbox entries like the cash desk's.
void registerStudentFilesLocalRows();
