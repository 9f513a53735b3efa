/*
 * Checks that the manager hands each operation to the right provider, and what comes out when a
 * provider throws. The manager's own decisions are covered too: which route an INN takes, and the
 * refusal of an employer INN of the wrong length. For the employer lookup, test doubles are put in
 * through the manager's public pointer, so those tests need no network. The last test calls the
 * shared guard directly, without the manager.
 */
#include "services/providers/verification_provider_manager.h"

#include "errors.h"
#include "services/providers/provider_support.h"
#include "services/providers/provider_test_support.h"

#include <stdexcept>

namespace {

class VerificationProviderManagerTest : public ProviderTest {
protected:
    // New for each test, so a provider swapped in by one test does not reach the next.
    VerificationProviderManager manager;
};

TEST_F(VerificationProviderManagerTest, InnRoutesByTheEnteredNumber) {
    QVariantMap form = complete_employee();
    // The last digit is off by one: the weighted sum of the first nine digits is 267, which leaves
    // 3 modulo 11, while the number ends in 4.
    form.insert(QStringLiteral("inn"), QStringLiteral("7707083894"));

    // No number: the local check of the form's INN.
    const ProviderResult local = manager.verify_inn(form);
    EXPECT_EQ(local.source_name, QStringLiteral("Локальная проверка"));
    EXPECT_EQ(local.details.value(QStringLiteral("result_code")), QStringLiteral("inn_checksum_failed"));
    EXPECT_FALSE(local.is_assisted);
    // An empty string counts as no number and takes the same local route.
    EXPECT_EQ(manager.verify_inn(form, QString()).details, local.details);

    // Blanks are a number entered: the assisted search, which finds no digits.
    const ProviderResult blanks = manager.verify_inn(form, QStringLiteral("  "));
    EXPECT_EQ(blanks.source_name, QStringLiteral("Официальный сервис ФНС (ассистированный режим)"));
    EXPECT_EQ(blanks.details.value(QStringLiteral("result_code")), QStringLiteral("inn_missing_value"));
    EXPECT_EQ(blanks.details.value(QStringLiteral("status_label")), QStringLiteral("Проверка не завершилась"));

    // The entered number is used in place of the form's and comes back as a suggested update of
    // inn.
    const ProviderResult entered = manager.verify_inn(form, QStringLiteral("7736050003"));
    EXPECT_EQ(entered.details.value(QStringLiteral("result_code")), QStringLiteral("inn_assisted_confirmed"));
    EXPECT_EQ(entered.suggested_field_updates.value(QStringLiteral("inn")), QStringLiteral("7736050003"));
}

TEST_F(VerificationProviderManagerTest, EveryOperationAnswersAsItsProvider) {
    QVariantMap form = complete_employee();
    form.insert(QStringLiteral("patent_number"), QStringLiteral("1234567"));
    const QVariantMap payload{{QStringLiteral("manual_choice"), QStringLiteral("info")}};

    // The answer is compared with that of the manager's own provider for the same input, so a
    // wrong route or a lost payload would show.
    const ProviderResult patent = manager.verify_patent(form, payload);
    EXPECT_EQ(patent.details, manager.patent_provider.lookup(form, payload).details);
    EXPECT_EQ(patent.result_text, manager.patent_provider.lookup(form, payload).result_text);
    // Without a payload the operations differ: the patent check settles for a local answer, while
    // the RKL check below reports a missing choice.
    EXPECT_EQ(manager.verify_patent(form).details.value(QStringLiteral("result_code")),
              QStringLiteral("patent_local_only"));

    const ProviderResult rkl = manager.verify_rkl(form, payload);
    EXPECT_EQ(rkl.details, manager.rkl_provider.lookup(form, payload).details);
    EXPECT_EQ(manager.verify_rkl(form).details.value(QStringLiteral("result_code")),
              QStringLiteral("rkl_missing_choice"));

    EXPECT_EQ(manager.get_patent_choices().first().key, QStringLiteral("confirmed"));
    EXPECT_EQ(manager.get_rkl_choices().first().key, QStringLiteral("not_found"));
    EXPECT_EQ(manager.build_inn_lookup_assistance(form), manager.assisted_inn_provider.build_assistance_payload(form));
    EXPECT_EQ(manager.build_patent_assistance(form), manager.patent_provider.build_assistance_payload(form));
    EXPECT_EQ(manager.build_rkl_assistance(form), manager.rkl_provider.build_assistance_payload(form));

    // The birth date is now the only gap, so both lists hold one label; the rest of the form
    // satisfies both searches.
    form.remove(QStringLiteral("birth_date"));
    EXPECT_EQ(manager.get_missing_inn_lookup_fields(form), QStringList{QStringLiteral("Дата рождения")});
    EXPECT_EQ(manager.get_missing_rkl_fields(form), QStringList{QStringLiteral("Дата рождения")});
}

class ThrowingEmployerLookup : public EmployerLookupProvider {
public:
    ProviderResult lookup(const QString &, const QVariantMap &, const std::optional<QString> &) override {
        throw std::runtime_error("socket closed");
    }
};

// Keeps the arguments of the last call and gives a fixed answer, so a test can see both what was
// handed on and what came back.
class RecordingEmployerLookup : public EmployerLookupProvider {
public:
    QString inn;
    QVariantMap snapshot;
    // Optional, so that a call without a token can be told from one with an empty token.
    std::optional<QString> token;
    ProviderResult lookup(const QString &given_inn, const QVariantMap &given_snapshot,
                          const std::optional<QString> &given_token) override {
        inn = given_inn;
        snapshot = given_snapshot;
        token = given_token;
        ProviderResult result;
        result.success = true;
        result.status = QStringLiteral("справочно");
        result.result_text = QStringLiteral("ответ");
        return result;
    }
};

// Throws the program's own storage error, which the employer lookup lets out instead of turning
// into a failed result.
class StorageFailingEmployerLookup : public EmployerLookupProvider {
public:
    ProviderResult lookup(const QString &, const QVariantMap &, const std::optional<QString> &) override {
        throw DataStorageError(QStringLiteral("База данных недоступна."));
    }
};

TEST_F(VerificationProviderManagerTest, EmployerLookupIsTheRegisterChainAndRefusesABadInnOffline) {
    ASSERT_NE(std::dynamic_pointer_cast<AssistedEmployerRegistryProvider>(manager.employer_registry_provider), nullptr);
    // Eleven digits: refused before any settings are read or any request is made.
    const ProviderResult result = manager.prepare_employer_lookup(QStringLiteral("77-070838931"));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.status, QStringLiteral("ошибка"));
    EXPECT_EQ(result.source_name, QStringLiteral("Локальное определение по ИНН"));
    EXPECT_EQ(result.result_text, QStringLiteral("ИНН работодателя должен содержать 10 или 12 цифр."));
    // The hyphen is gone: 77-070838931 is judged by its digits, and 11 is neither 10 nor 12.
    EXPECT_EQ(result.raw_value, QStringLiteral("77070838931"));
    EXPECT_EQ(result.normalized_values, (QVariantMap{{QStringLiteral("inn"), QStringLiteral("77070838931")}}));
    EXPECT_TRUE(result.is_local);
    EXPECT_FALSE(result.is_live);
    EXPECT_TRUE(result.fallback_reason.isEmpty());
    EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
}

TEST_F(VerificationProviderManagerTest, EmployerLookupLetsADatabaseFailureThrough) {
    manager.employer_registry_provider = std::make_shared<StorageFailingEmployerLookup>();
    // Ten digits pass the length check, so the call reaches the double. The exception must come
    // out as it is, so that a caller can tell a database failure from a failed lookup.
    EXPECT_THROW(manager.prepare_employer_lookup(QStringLiteral("7707083893")), DataStorageError);
}

TEST_F(VerificationProviderManagerTest, EmployerLookupPassesThroughAndNeverThrows) {
    auto recording = std::make_shared<RecordingEmployerLookup>();
    // The test shares the double with the manager, so it can read the recorded arguments after
    // each call.
    manager.employer_registry_provider = recording;
    const QVariantMap snapshot{{QStringLiteral("name"), QStringLiteral("ООО «Ромашка»")}};
    const ProviderResult answered = manager.prepare_employer_lookup(QStringLiteral(" 7707083893"), snapshot);
    EXPECT_TRUE(answered.success);
    EXPECT_EQ(answered.result_text, QStringLiteral("ответ"));
    // The leading blank arrives untouched: the manager does not trim the INN it hands on.
    EXPECT_EQ(recording->inn, QStringLiteral(" 7707083893"));
    EXPECT_EQ(recording->snapshot, snapshot);
    EXPECT_FALSE(recording->token.has_value());
    manager.prepare_employer_lookup(QStringLiteral("7707083893"), snapshot, QStringLiteral("копия"));
    EXPECT_EQ(recording->token, std::optional<QString>(QStringLiteral("копия")));

    manager.employer_registry_provider = std::make_shared<ThrowingEmployerLookup>();
    // Declared outside because the macro runs its statement in a block of its own, and the result
    // is examined afterwards.
    ProviderResult failed;
    EXPECT_NO_THROW(failed = manager.prepare_employer_lookup(QStringLiteral("7707083893")));
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.status, QStringLiteral("ошибка"));
    EXPECT_EQ(failed.result_text, QStringLiteral("Проверку не удалось выполнить из-за внутренней ошибки.\nsocket closed"));

    // Even with no provider set, a one-digit INN gets the refusal for its length, so that check
    // must come before the pointer is used.
    manager.employer_registry_provider.reset();
    EXPECT_EQ(manager.prepare_employer_lookup(QStringLiteral("1")).result_text,
              QStringLiteral("ИНН работодателя должен содержать 10 или 12 цифр."));
}

TEST_F(VerificationProviderManagerTest, BoundaryTurnsEveryExceptionIntoAFailure) {
    struct Case {
        const char *why;
        std::function<ProviderResult()> work;
        QString text;
    };
    const QString first_line = QStringLiteral("Проверку не удалось выполнить из-за внутренней ошибки.");
    // Each lambda names its return type because a body that only throws would deduce void, which
    // does not fit the function type. The thrown 42 carries no message, so its text is the first
    // line alone.
    const Case cases[] = {
        {"user error", [] () -> ProviderResult { throw DataStorageError(QStringLiteral("Нет доступа к файлу.")); },
         first_line + QStringLiteral("\nНет доступа к файлу.")},
        {"standard error", [] () -> ProviderResult { throw std::out_of_range("index 3"); },
         first_line + QStringLiteral("\nindex 3")},
        {"anything else", [] () -> ProviderResult { throw 42; }, first_line},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The guard turns a DataStorageError into a failure as well, so the employer lookup must
        // let that error out by a path of its own. After a throw there is no provider result, so
        // field and source come from the guard's arguments.
        const ProviderResult result =
            provider_support::guarded(QStringLiteral("patent_number"), QStringLiteral("Локальная проверка"), c.work);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.status, QStringLiteral("ошибка"));
        EXPECT_EQ(result.result_text, c.text);
        EXPECT_EQ(result.field_name, QStringLiteral("patent_number"));
        EXPECT_EQ(result.source_name, QStringLiteral("Локальная проверка"));
        EXPECT_EQ(result.checked_at, PINNED_TIMESTAMP);
    }
}

} // namespace
