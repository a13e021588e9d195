#include "Captions.h"

#include "core/assert.h"

namespace ambimint {
namespace {

// A cell an initializer leaves out is a null pointer: a short column, or a
// column too few for kLanguageCount, has one.
template <size_t N>
consteval bool Filled(const std::array<const char*, N>& cells)
{
    for (const char* cell : cells)
        if (cell == nullptr) return false;
    return true;
}

template <class Column, size_t N>
consteval bool Filled(const std::array<Column, N>& columns)
{
    for (const Column& column : columns)
        if (!Filled(column)) return false;
    return true;
}

// clang-format off
constexpr std::array<MainColumn, kLanguageCount> kMain = {{
    {
        "Not a valid value.",
        "&File", "E&xit", "&Edit", "&Copy", "Copy &rounded value", "&Language", "&Help", "L&icense",
        "&About...",
        "A&mount", "C&alculate", "Copy", "Currency", "Value", "Rounded",
        "E&uro", "Au&strian Schilling (ATS)", "&Belgian Franc (BEF)", "German Mar&k (DEM)",
        "S&panish Peseta (ESP)", "F&innish Mark (FIM)", "F&rench Franc (FRF)", "Irish Pou&nd (IEP)",
        "I&talian Lire (ITL)", "Luxemb&ourg Franc (LUF)", "&Dutch Guilder (NLG)",
        "Portu&gese Escudo (PTE)",
    },
    {
        "Ongeldige waarde.",
        "&Bestand", "&Afsluiten", "Be&werken", "&Kopiëren", "Kopieer af&ronding", "&Taal", "&Help",
        "&Licentie", "&Info",
        "Be&drag", "Be&reken", "Kopieer", "Munteenheid", "Waarde", "Afgerond",
        "&Euro", "&Oostenrijkse Schilling (ATS)", "Be&lgische Frank (BEF)", "D&uitse Mar&k (DEM)",
        "&Spaanse Peseta (ESP)", "&Finse Mark (FIM)", "Fr&anse Frank (FRF)", "&Ierse Pond (IEP)",
        "Italiaa&nse Lire (ITL)", "Lu&xemburgse Frank (LUF)", "Nederlandse &Gulden (NLG)",
        "&Portugese Escudo (PTE)",
    },
    {
        "Ungültiger Wert.",
        "&Datei", "&Beenden", "&Bearbeiten", "&Kopieren", "Kopiere abge&rundeten Wert", "&Sprache",
        "&?", "&Lizenz", "&Info",
        "Be&trag", "Be&rechne", "Kopiere", "Münzeinheit", "Wert", "Abgerundet",
        "&Euro", "Österrei&chischer Schilling (ATS)", "Be&lgischer Franc (BEF)",
        "De&utsche Mar&k (DEM)", "S&panische Peseta (ESP)", "&Finnische Mark (FIM)",
        "Fr&anzösischer Franc (FRF)", "&Irisches Pfund (IEP)", "Italie&nische Lira (ITL)",
        "Lu&xemburgischer Franc (LUF)", "Niederländischer &Gulden (NLG)",
        "P&ortugisischer Escudo (PTE)",
    },
    {
        "Valeur incorrecte.",
        "&Fichier", "&Quitter", "&Editer", "&Copier", "Copier &valeur arrondie", "&Langue", "&Aide",
        "L&icense", "A &propos...",
        "&Montant", "&Calculer", "Copier", "Unité monétaire", "Valeur", "Arrondie",
        "E&uro", "&Schilling autrichien (ATS)", "F&ranc belge (BEF)", "Mar&k allemand (DEM)",
        "&Peseta espagnole (ESP)", "Mark f&inlandais (FIM)", "Fra&nc français (FRF)",
        "Li&vre irlandaise (IEP)", "Lire i&talienne (ITL)", "Franc lu&xembourgeois (LUF)",
        "&Gulden néerlandais (NLG)", "Escu&do portugais (PTE)",
    },
}};

constexpr std::array<AboutColumn, kLanguageCount> kAbout = {{
    {"About Ambimint", "Translation:", "This software may be copied freely.",
     "Physical memory available to Windows:", "System resources:"},
    {"Info", "Vertaling:", "Dit programma mag vrij verspreid worden.", "Fysiek beschikbaar geheugen:",
     "Systeembronnen:"},
    {"Info", "Übersetzung:", "Dieses Programm darf kopiert werden.", "Verfügbar realer Speicher:",
     "Systemressourcen:"},
    {"A propos d'Ambimint", "Traduction:", "Ce programme peut être distribué librement.",
     "Mémoire physique disponible:", "Ressources système:"},
}};

constexpr std::array<PageColumn, kLanguageCount> kPage = {{
    {"Decimal symbol", "These results are out of date: press Calculate.", "Copied", "%1 %2: %3 euro",
     "Link to this calculation"},
    {"Decimaalteken", "Deze resultaten zijn verouderd: druk op Bereken.", "Gekopieerd", "%1 %2: %3 euro",
     "Link naar deze berekening"},
    {"Dezimaltrennzeichen", "Diese Ergebnisse sind veraltet: drücken Sie Berechne.", "Kopiert", "%1 %2: %3 Euro",
     "Link zu dieser Berechnung"},
    {"Symbole décimal", "Ces résultats sont périmés : appuyez sur Calculer.", "Copié", "%1 %2 : %3 euros",
     "Lien vers ce calcul"},
}};

constexpr std::array<const char*, kPageCaptionCount> kPageNames = {
    "decimalSymbol", "outOfDate", "copied", "calculated", "calculationLink"};

constexpr std::array<LedgerColumn, kLanguageCount> kLedger = {{
    {"Convert a ledger", "The file is converted in this page; it never leaves your computer.", "Choose or drop a file (.csv, .txt, .tsv)", "Delimiter", "Decimal symbol", "Thousands separator", "(none)", "Tab", "Space", "Encoding", "Header line", "No header", "Amount column", "Currency column", "(none: one currency for every record)", "Currency of every amount", "Convert to", "Texts", "Rounded", "Value", "Both", "Arithmetic", "As the window", "Legal: exact decimals", "Legal, rounded up", "Legal, the euro amount rounded to decimals:", "Amounts as displayed (symbols, (1), 1-)", "The first records", "Convert", "Cancel", "%1 % · %2 record · %3 s left|%1 % · %2 records · %3 s left", "%1 record converted, %2 failed.|%1 records converted, %2 failed.", "Record %1 (line %2): %3", "Download %1", "Cancelled.", "The file could not be converted: %1", "There is not enough room on this computer for the converted file.", "%1 record in a currency without decimals looks like grouped thousands (such as 1%2500); the decimal symbol '%3' with the thousands separator '%2' reads it so.|%1 records in a currency without decimals look like grouped thousands (such as 1%2500); the decimal symbol '%3' with the thousands separator '%2' reads them so.",
     "In a private window, this browser keeps the converted file in memory, which limits its size.", "There is not enough room for the converted file: a private window keeps it in memory, which limits its size. Convert it in a normal window."},
    {"Een grootboek omrekenen", "Het bestand wordt in deze pagina omgerekend; het verlaat uw computer niet.", "Kies of sleep een bestand (.csv, .txt, .tsv)", "Scheidingsteken", "Decimaalteken", "Scheidingsteken voor duizendtallen", "(geen)", "Tab", "Spatie", "Codering", "Kopregel", "Geen kopregel", "Kolom met bedragen", "Kolom met munteenheden", "(geen: één munteenheid voor alle regels)", "Munteenheid van alle bedragen", "Omrekenen naar", "Teksten", "Afgerond", "Waarde", "Beide", "Rekenwijze", "Zoals het venster", "Wettelijk: exacte decimalen", "Wettelijk, naar boven afgerond", "Wettelijk, het eurobedrag afgerond op decimalen:", "Bedragen zoals weergegeven (symbolen, (1), 1-)", "De eerste regels", "Omrekenen", "Annuleren", "%1 % · %2 regel · nog %3 s|%1 % · %2 regels · nog %3 s", "%1 regel omgerekend, %2 mislukt.|%1 regels omgerekend, %2 mislukt.", "Regel %1 (lijn %2): %3", "%1 downloaden", "Geannuleerd.", "Het bestand kon niet worden omgerekend: %1", "Er is niet genoeg ruimte op deze computer voor het omgerekende bestand.", "%1 regel in een munteenheid zonder decimalen lijkt op gegroepeerde duizendtallen (zoals 1%2500); het decimaalteken '%3' met scheidingsteken voor duizendtallen '%2' leest hem zo.|%1 regels in een munteenheid zonder decimalen lijken op gegroepeerde duizendtallen (zoals 1%2500); het decimaalteken '%3' met scheidingsteken voor duizendtallen '%2' leest ze zo.",
     "In een privévenster bewaart deze browser het omgerekende bestand in het geheugen, wat de grootte ervan beperkt.", "Er is niet genoeg ruimte voor het omgerekende bestand: een privévenster bewaart het in het geheugen, wat de grootte ervan beperkt. Reken het om in een gewoon venster."},
    {"Ein Kontobuch umrechnen", "Die Datei wird in dieser Seite umgerechnet; sie verlässt Ihren Computer nicht.", "Datei wählen oder hierher ziehen (.csv, .txt, .tsv)", "Trennzeichen", "Dezimaltrennzeichen", "Tausendertrennzeichen", "(keines)", "Tabulator", "Leerzeichen", "Zeichenkodierung", "Kopfzeile", "Keine Kopfzeile", "Betragsspalte", "Währungsspalte", "(keine: eine Währung für alle Datensätze)", "Währung aller Beträge", "Umrechnen in", "Texte", "Gerundet", "Wert", "Beide", "Rechenweg", "Wie das Fenster", "Gesetzlich: exakte Dezimalen", "Gesetzlich, aufgerundet", "Gesetzlich, der Eurobetrag gerundet auf Dezimalen:", "Beträge wie angezeigt (Symbole, (1), 1-)", "Die ersten Datensätze", "Umrechnen", "Abbrechen", "%1 % · %2 Datensatz · noch %3 s|%1 % · %2 Datensätze · noch %3 s", "%1 Datensatz umgerechnet, %2 fehlgeschlagen.|%1 Datensätze umgerechnet, %2 fehlgeschlagen.", "Datensatz %1 (Zeile %2): %3", "%1 herunterladen", "Abgebrochen.", "Die Datei konnte nicht umgerechnet werden: %1", "Auf diesem Computer ist nicht genug Platz für die umgerechnete Datei.", "%1 Datensatz in einer Währung ohne Dezimalstellen sieht wie gruppierte Tausender aus (etwa 1%2500); das Dezimaltrennzeichen '%3' mit dem Tausendertrennzeichen '%2' liest ihn so.|%1 Datensätze in einer Währung ohne Dezimalstellen sehen wie gruppierte Tausender aus (etwa 1%2500); das Dezimaltrennzeichen '%3' mit dem Tausendertrennzeichen '%2' liest sie so.",
     "In einem privaten Fenster hält dieser Browser die umgerechnete Datei im Arbeitsspeicher, was ihre Größe begrenzt.", "Für die umgerechnete Datei ist nicht genug Platz: Ein privates Fenster hält sie im Arbeitsspeicher, was ihre Größe begrenzt. Rechnen Sie sie in einem normalen Fenster um."},
    {"Convertir un relevé", "Le fichier est converti dans cette page ; il ne quitte pas votre ordinateur.", "Choisissez ou déposez un fichier (.csv, .txt, .tsv)", "Séparateur", "Symbole décimal", "Séparateur des milliers", "(aucun)", "Tabulation", "Espace", "Encodage", "Ligne d'en-tête", "Pas d'en-tête", "Colonne des montants", "Colonne des devises", "(aucune : une devise pour tous les enregistrements)", "Devise de tous les montants", "Convertir en", "Textes", "Arrondi", "Valeur", "Les deux", "Calcul", "Comme la fenêtre", "Légal : décimales exactes", "Légal, arrondi vers le haut", "Légal, le montant en euros arrondi à décimales :", "Montants tels qu'affichés (symboles, (1), 1-)", "Les premiers enregistrements", "Convertir", "Annuler", "%1 % · %2 enregistrement · %3 s restantes|%1 % · %2 enregistrements · %3 s restantes", "%1 enregistrement converti, %2 en échec.|%1 enregistrements convertis, %2 en échec.", "Enregistrement %1 (ligne %2) : %3", "Télécharger %1", "Annulé.", "Le fichier n'a pas pu être converti : %1", "Il n'y a pas assez de place sur cet ordinateur pour le fichier converti.", "%1 enregistrement dans une devise sans décimales ressemble à des milliers groupés (comme 1%2500) ; le symbole décimal '%3' avec le séparateur des milliers '%2' le lit ainsi.|%1 enregistrements dans une devise sans décimales ressemblent à des milliers groupés (comme 1%2500) ; le symbole décimal '%3' avec le séparateur des milliers '%2' les lit ainsi.",
     "Dans une fenêtre de navigation privée, ce navigateur garde le fichier converti en mémoire, ce qui limite sa taille.", "Il n'y a pas assez de place pour le fichier converti : une fenêtre de navigation privée le garde en mémoire, ce qui limite sa taille. Convertissez-le dans une fenêtre normale."},
}};

constexpr std::array<const char*, kLedgerCaptionCount> kLedgerNames = {
    "ledgerHeading", "ledgerIntro", "chooseFile", "delimiter", "decimalSymbol", "thousandsSeparator", "none", "tab", "space", "encoding", "headerLine", "noHeader", "amountColumn", "currencyColumn", "oneCurrency", "fromCurrency", "targets", "texts", "textsRounded", "textsValue", "textsBoth", "route", "routeWindow", "routeLegal", "roundUp", "triangulate", "looseAmounts", "preview", "convert", "cancel", "progress", "summary", "failure", "download", "cancelled", "problem", "noRoom", "grouped", "privateLimit", "noRoomPrivate"};

// Where a caption has two forms, "one|other", the page picks by the
// language's plural rules.
constexpr std::array<LedgerMessageColumn, kLanguageCount> kLedgerMessages = {{
    {"Choose at least one currency to convert to.", "Choose the amount column.",
     "The amount column and the currency column must differ.",
     "The thousands separator and the decimal symbol must differ.", "The header line is a number from 1 to 999999.",
     "The number of decimals is from 3 to 1000.", "The file %1 is empty.",
     "The file ends before line %1, the header line.", "“%1” cannot be written in %2, the file's encoding.",
     "The file already has a column “%1”: was it converted before?",
     "Line %1 is not valid %2: choose the file's encoding.",
     "The lines before the header are longer than %1 bytes: check the header line.",
     "The header is longer than %1 bytes.", "The header has more than %1 columns.",
     "The file could not be read; it may have been moved or changed. Choose it again.", "Conversion progress",
     "Floating point overflow.", "A quoted field is not closed.", "The record has no amount field.",
     "The record has no currency field.", "A field is longer than %1 bytes.", "The record is longer than %1 bytes.",
     "Unknown currency.", "The amount is in %1, the record in %2.",
     "The record has %1 fields, more than the %2 columns.",
     "Convert again and download %1", "The download was cancelled."},
    {"Kies ten minste één munteenheid om naar om te rekenen.", "Kies de kolom met bedragen.",
     "De kolom met bedragen en de kolom met munteenheden moeten verschillen.",
     "Het scheidingsteken voor duizendtallen en het decimaalteken moeten verschillen.",
     "De kopregel is een getal van 1 tot 999999.", "Het aantal decimalen is van 3 tot 1000.",
     "Het bestand %1 is leeg.", "Het bestand eindigt vóór lijn %1, de kopregel.",
     "„%1” kan niet worden geschreven in %2, de codering van het bestand.",
     "Het bestand heeft al een kolom „%1”: is het eerder omgerekend?",
     "Lijn %1 is geen geldige %2: kies de codering van het bestand.",
     "De lijnen vóór de kopregel zijn langer dan %1 bytes: controleer de kopregel.",
     "De kopregel is langer dan %1 bytes.", "De kopregel heeft meer dan %1 kolommen.",
     "Het bestand kon niet worden gelezen; het is misschien verplaatst of gewijzigd. Kies het opnieuw.",
     "Voortgang van de omrekening",
     "Overloop bij drijvende komma.", "Een veld tussen aanhalingstekens is niet gesloten.",
     "De regel heeft geen veld met een bedrag.", "De regel heeft geen veld met een munteenheid.",
     "Een veld is langer dan %1 bytes.", "De regel is langer dan %1 bytes.", "Onbekende munteenheid.",
     "Het bedrag is in %1, de regel in %2.", "De regel heeft %1 velden, meer dan de %2 kolommen.",
     "Opnieuw omrekenen en %1 downloaden", "De download is geannuleerd."},
    {"Wählen Sie mindestens eine Währung, in die umgerechnet wird.", "Wählen Sie die Betragsspalte.",
     "Betragsspalte und Währungsspalte müssen verschieden sein.",
     "Tausendertrennzeichen und Dezimaltrennzeichen müssen verschieden sein.",
     "Die Kopfzeile ist eine Zahl von 1 bis 999999.", "Die Zahl der Dezimalen ist von 3 bis 1000.",
     "Die Datei %1 ist leer.", "Die Datei endet vor Zeile %1, der Kopfzeile.",
     "„%1“ lässt sich in %2, der Zeichenkodierung der Datei, nicht schreiben.",
     "Die Datei hat schon eine Spalte „%1“: wurde sie schon umgerechnet?",
     "Zeile %1 ist kein gültiges %2: wählen Sie die Zeichenkodierung der Datei.",
     "Die Zeilen vor der Kopfzeile sind länger als %1 Bytes: prüfen Sie die Kopfzeile.",
     "Die Kopfzeile ist länger als %1 Bytes.", "Die Kopfzeile hat mehr als %1 Spalten.",
     "Die Datei konnte nicht gelesen werden; vielleicht wurde sie verschoben oder geändert. Wählen Sie sie erneut.",
     "Fortschritt der Umrechnung",
     "Gleitkommaüberlauf.", "Ein Feld in Anführungszeichen ist nicht geschlossen.",
     "Der Datensatz hat kein Betragsfeld.", "Der Datensatz hat kein Währungsfeld.",
     "Ein Feld ist länger als %1 Bytes.", "Der Datensatz ist länger als %1 Bytes.", "Unbekannte Währung.",
     "Der Betrag ist in %1, der Datensatz in %2.", "Der Datensatz hat %1 Felder, mehr als die %2 Spalten.",
     "Erneut umrechnen und %1 herunterladen", "Der Download wurde abgebrochen."},
    {"Choisissez au moins une devise de conversion.", "Choisissez la colonne des montants.",
     "La colonne des montants et celle des devises doivent être différentes.",
     "Le séparateur des milliers et le symbole décimal doivent être différents.",
     "La ligne d'en-tête est un nombre de 1 à 999999.", "Le nombre de décimales va de 3 à 1000.",
     "Le fichier %1 est vide.", "Le fichier se termine avant la ligne %1, la ligne d'en-tête.",
     "« %1 » ne peut pas s'écrire en %2, l'encodage du fichier.",
     "Le fichier a déjà une colonne « %1 » : a-t-il déjà été converti ?",
     "La ligne %1 n'est pas en %2 valide : choisissez l'encodage du fichier.",
     "Les lignes avant l'en-tête dépassent %1 octets : vérifiez la ligne d'en-tête.",
     "L'en-tête dépasse %1 octets.", "L'en-tête a plus de %1 colonnes.",
     "Le fichier n'a pas pu être lu ; il a peut-être été déplacé ou modifié. Choisissez-le de nouveau.",
     "Progression de la conversion",
     "Dépassement de capacité en virgule flottante.", "Un champ entre guillemets n'est pas fermé.",
     "L'enregistrement n'a pas de champ de montant.", "L'enregistrement n'a pas de champ de devise.",
     "Un champ dépasse %1 octets.", "L'enregistrement dépasse %1 octets.", "Devise inconnue.",
     "Le montant est en %1, l'enregistrement en %2.", "L'enregistrement a %1 champs, plus que les %2 colonnes.",
     "Convertir de nouveau et télécharger %1", "Le téléchargement a été annulé."},
}};

constexpr std::array<const char*, kLedgerMessageCount> kLedgerMessageNames = {
    "noTargets", "noAmountColumn", "sameColumn", "sameMarks", "badHeaderLine", "badDecimals", "emptyFile",
    "noHeaderLine", "notInEncoding", "columnExists", "notEncoded", "preambleTooLong", "headerTooLong",
    "tooManyColumns", "unreadable", "progressLabel",
    "reasonOverflow", "reasonUnclosedQuote", "reasonNoAmount", "reasonNoCurrency", "reasonFieldTooLong",
    "reasonRecordTooLong", "reasonUnknownCurrency", "reasonOtherCurrency", "reasonTooManyFields", "downloadAgain",
    "downloadCancelled"};

constexpr std::array<const char*, kMainCaptionCount> kMainNames = {
    "invalidValue", "file", "exit", "edit", "copy", "copyRounded", "language", "help", "license", "about",
    "amount", "calculate", "copyHeading", "currency", "value", "rounded",
    "Euro", "ATS", "BEF", "DEM", "ESP", "FIM", "FRF", "IEP", "ITL", "LUF", "NLG", "PTE"};

constexpr std::array<const char*, kLanguageCount> kLanguageItems = {
    "&English", "&Nederlands", "&Deutsch", "F&rançais"};

constexpr std::array<const char*, kLanguageCount> kLanguageTags = {"en", "nl", "de", "fr"};

constexpr std::array<Language, kLanguageCount> kLanguageMenu = {German, English, French, Dutch};

// A language left out of the menu's order leaves English there twice.
consteval bool EachOnce(const std::array<Language, kLanguageCount>& order)
{
    std::array<bool, kLanguageCount> seen{};
    for (const Language language : order) {
        if (language < 0 || language >= kLanguageCount || seen[static_cast<size_t>(language)]) return false;
        seen[static_cast<size_t>(language)] = true;
    }
    return true;
}

constexpr std::array<SupportColumn, kLanguageCount> kSupport = {{
    {"Currency of the amount", "Value %1; rounded %2",
     "The settings file %1 could not be read as settings. It has been kept as %2, and a new settings file "
     "has been written.",
     "The settings cannot be saved: the settings file %1 is read-only. The settings chosen now last until the "
     "program ends.",
     "The settings cannot be saved: %1 is reached through another user's link, or cannot be read as settings and "
     "is not a file the program may replace. It has been left as it is; the settings chosen now last until the "
     "program ends."},
    {"Munteenheid van het bedrag", "Waarde %1; afgerond %2",
     "Het instellingenbestand %1 kon niet als instellingen worden gelezen. Het is bewaard als %2, en er is "
     "een nieuw instellingenbestand geschreven.",
     "De instellingen kunnen niet worden opgeslagen: het instellingenbestand %1 is alleen-lezen. De nu gekozen "
     "instellingen gelden tot het programma wordt afgesloten.",
     "De instellingen kunnen niet worden opgeslagen: %1 wordt bereikt via een koppeling van een andere gebruiker, "
     "of kan niet als instellingen worden gelezen en is geen bestand dat het programma mag vervangen. Het is "
     "gelaten zoals het is; de nu gekozen instellingen gelden tot het programma wordt afgesloten."},
    {"Münzeinheit des Betrags", "Wert %1; abgerundet %2",
     "Die Einstellungsdatei %1 konnte nicht als Einstellungen gelesen werden. Sie wurde als %2 aufbewahrt, "
     "und eine neue Einstellungsdatei wurde geschrieben.",
     "Die Einstellungen können nicht gespeichert werden: Die Einstellungsdatei %1 ist schreibgeschützt. Die jetzt "
     "gewählten Einstellungen gelten, bis das Programm beendet wird.",
     "Die Einstellungen können nicht gespeichert werden: %1 wird über eine Verknüpfung eines anderen Benutzers "
     "erreicht oder kann nicht als Einstellungen gelesen werden und ist keine Datei, die das Programm ersetzen "
     "darf. Sie bleibt unverändert; die jetzt gewählten Einstellungen gelten, bis das Programm beendet wird."},
    {"Unité monétaire du montant", "Valeur %1 ; arrondie %2",
     "Le fichier de paramètres %1 n'a pas pu être lu comme paramètres. Il a été conservé sous le nom %2, et "
     "un nouveau fichier de paramètres a été écrit.",
     "Les paramètres ne peuvent pas être enregistrés : le fichier de paramètres %1 est en lecture seule. Les "
     "paramètres choisis maintenant valent jusqu'à la fermeture du programme.",
     "Les paramètres ne peuvent pas être enregistrés : %1 est atteint par un lien d'un autre utilisateur, ou ne "
     "peut pas être lu comme paramètres et n'est pas un fichier que le programme peut remplacer. Il a été laissé "
     "tel quel ; les paramètres choisis maintenant valent jusqu'à la fermeture du programme."},
}};
// clang-format on

static_assert(Filled(kMain) && Filled(kMainNames) && Filled(kAbout) && Filled(kPage) && Filled(kPageNames) &&
                  Filled(kLedger) && Filled(kLedgerNames) && Filled(kLedgerMessages) && Filled(kLedgerMessageNames) &&
                  Filled(kSupport) && Filled(kLanguageItems) && Filled(kLanguageTags),
              "a caption table has a cell or a language left out");
static_assert(EachOnce(kLanguageMenu), "the Language menu has each language once");

// The callers keep indices in range; at() still throws where a build
// leaves the check out.
template <class Table>
const typename Table::value_type& Column(const Table& table, int language)
{
    AMBIMINT_ASSERT(language >= 0 && language < kLanguageCount);
    return table.at(static_cast<size_t>(language));
}

}  // namespace

const MainColumn& MainCaptions(int language) { return Column(kMain, language); }

const AboutColumn& AboutCaptions(int language) { return Column(kAbout, language); }

const PageColumn& PageCaptions(int language) { return Column(kPage, language); }

const LedgerColumn& LedgerCaptions(int language) { return Column(kLedger, language); }

const std::array<const char*, kLedgerCaptionCount>& LedgerCaptionNames() { return kLedgerNames; }

const LedgerMessageColumn& LedgerMessages(int language) { return Column(kLedgerMessages, language); }

const std::array<const char*, kLedgerMessageCount>& LedgerMessageNames() { return kLedgerMessageNames; }

const std::array<const char*, kPageCaptionCount>& PageCaptionNames() { return kPageNames; }

const std::array<const char*, kMainCaptionCount>& MainCaptionNames() { return kMainNames; }

const char* LanguageItemCaption(int language) { return Column(kLanguageItems, language); }

const char* LanguageTag(int language) { return Column(kLanguageTags, language); }

const std::array<Language, kLanguageCount>& LanguageMenu() { return kLanguageMenu; }

const SupportColumn& SupportCaptions(int language) { return Column(kSupport, language); }

const char* DesignCaption(MainCaption row)
{
    AMBIMINT_ASSERT(row >= 0 && row < kMainCaptionCount);
    return row == capAmount ? "A&mount:" : kMain[English].at(static_cast<size_t>(row));
}

}  // namespace ambimint
