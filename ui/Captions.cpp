#include "Captions.h"

namespace ambimint {
namespace {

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
    {"Decimal symbol"}, {"Decimaalteken"}, {"Dezimaltrennzeichen"}, {"Symbole décimal"},
}};

constexpr std::array<LedgerColumn, kLanguageCount> kLedger = {{
    {"Convert a ledger", "The file is converted in this page; it never leaves your computer.", "Choose or drop a file (.csv, .txt, .tsv)", "Delimiter", "Decimal symbol", "Thousands separator", "(none)", "Tab", "Space", "Encoding", "Header line", "No header", "Amount column", "Currency column", "(none: one currency for every record)", "Currency of every amount", "Convert to", "Texts", "Rounded", "Value", "Both", "Arithmetic", "As the window", "Legal: exact decimals", "Legal, rounded up", "Legal, the euro amount rounded to decimals:", "Amounts as displayed (symbols, (1), 1-)", "The first records", "Convert", "Cancel", "%1 % · %2 records · %3 s left", "%1 records converted, %2 failed.", "Record %1 (line %2)", "Download %1", "Cancelled.", "The file could not be converted: %1", "There is not enough room on this computer for the converted file.", "%1 records in a currency without decimals look like grouped thousands (such as 1%2500); the decimal symbol '%3' with the thousands separator '%2' reads them so."},
    {"Een grootboek omrekenen", "Het bestand wordt in deze pagina omgerekend; het verlaat uw computer niet.", "Kies of sleep een bestand (.csv, .txt, .tsv)", "Scheidingsteken", "Decimaalteken", "Scheidingsteken voor duizendtallen", "(geen)", "Tab", "Spatie", "Codering", "Kopregel", "Geen kopregel", "Kolom met bedragen", "Kolom met munteenheden", "(geen: één munteenheid voor alle regels)", "Munteenheid van alle bedragen", "Omrekenen naar", "Teksten", "Afgerond", "Waarde", "Beide", "Rekenwijze", "Zoals het venster", "Wettelijk: exacte decimalen", "Wettelijk, naar boven afgerond", "Wettelijk, het eurobedrag afgerond op decimalen:", "Bedragen zoals weergegeven (symbolen, (1), 1-)", "De eerste regels", "Omrekenen", "Annuleren", "%1 % · %2 regels · nog %3 s", "%1 regels omgerekend, %2 mislukt.", "Regel %1 (lijn %2)", "%1 downloaden", "Geannuleerd.", "Het bestand kon niet worden omgerekend: %1", "Er is niet genoeg ruimte op deze computer voor het omgerekende bestand.", "%1 regels in een munteenheid zonder decimalen lijken op gegroepeerde duizendtallen (zoals 1%2500); het decimaalteken '%3' met scheidingsteken voor duizendtallen '%2' leest ze zo."},
    {"Ein Kontobuch umrechnen", "Die Datei wird in dieser Seite umgerechnet; sie verlässt Ihren Computer nicht.", "Datei wählen oder hierher ziehen (.csv, .txt, .tsv)", "Trennzeichen", "Dezimaltrennzeichen", "Tausendertrennzeichen", "(keines)", "Tabulator", "Leerzeichen", "Zeichenkodierung", "Kopfzeile", "Keine Kopfzeile", "Betragsspalte", "Währungsspalte", "(keine: eine Währung für alle Datensätze)", "Währung aller Beträge", "Umrechnen in", "Texte", "Gerundet", "Wert", "Beide", "Rechenweg", "Wie das Fenster", "Gesetzlich: exakte Dezimalen", "Gesetzlich, aufgerundet", "Gesetzlich, der Eurobetrag gerundet auf Dezimalen:", "Beträge wie angezeigt (Symbole, (1), 1-)", "Die ersten Datensätze", "Umrechnen", "Abbrechen", "%1 % · %2 Datensätze · noch %3 s", "%1 Datensätze umgerechnet, %2 fehlgeschlagen.", "Datensatz %1 (Zeile %2)", "%1 herunterladen", "Abgebrochen.", "Die Datei konnte nicht umgerechnet werden: %1", "Auf diesem Computer ist nicht genug Platz für die umgerechnete Datei.", "%1 Datensätze in einer Währung ohne Dezimalstellen sehen wie gruppierte Tausender aus (etwa 1%2500); das Dezimaltrennzeichen '%3' mit dem Tausendertrennzeichen '%2' liest sie so."},
    {"Convertir un relevé", "Le fichier est converti dans cette page ; il ne quitte pas votre ordinateur.", "Choisissez ou déposez un fichier (.csv, .txt, .tsv)", "Séparateur", "Symbole décimal", "Séparateur des milliers", "(aucun)", "Tabulation", "Espace", "Encodage", "Ligne d'en-tête", "Pas d'en-tête", "Colonne des montants", "Colonne des devises", "(aucune : une devise pour tous les enregistrements)", "Devise de tous les montants", "Convertir en", "Textes", "Arrondi", "Valeur", "Les deux", "Calcul", "Comme la fenêtre", "Légal : décimales exactes", "Légal, arrondi vers le haut", "Légal, le montant en euros arrondi à décimales :", "Montants tels qu'affichés (symboles, (1), 1-)", "Les premiers enregistrements", "Convertir", "Annuler", "%1 % · %2 enregistrements · %3 s restantes", "%1 enregistrements convertis, %2 en échec.", "Enregistrement %1 (ligne %2)", "Télécharger %1", "Annulé.", "Le fichier n'a pas pu être converti : %1", "Il n'y a pas assez de place sur cet ordinateur pour le fichier converti.", "%1 enregistrements dans une devise sans décimales ressemblent à des milliers groupés (comme 1%2500) ; le symbole décimal '%3' avec le séparateur des milliers '%2' les lit ainsi."},
}};

constexpr std::array<const char*, kLedgerCaptionCount> kLedgerNames = {
    "ledgerHeading", "ledgerIntro", "chooseFile", "delimiter", "decimalSymbol", "thousandsSeparator", "none", "tab", "space", "encoding", "headerLine", "noHeader", "amountColumn", "currencyColumn", "oneCurrency", "fromCurrency", "targets", "texts", "textsRounded", "textsValue", "textsBoth", "route", "routeWindow", "routeLegal", "roundUp", "triangulate", "looseAmounts", "preview", "convert", "cancel", "progress", "summary", "failure", "download", "cancelled", "problem", "noRoom", "grouped"};

constexpr std::array<const char*, kLanguageCount> kLanguageItems = {
    "&English", "&Nederlands", "&Deutsch", "F&rançais"};

constexpr std::array<SupportColumn, kLanguageCount> kSupport = {{
    {"Currency of the amount", "Value %1; rounded %2",
     "The settings file %1 could not be read as settings. It has been kept as %2, and a new settings file "
     "has been written."},
    {"Munteenheid van het bedrag", "Waarde %1; afgerond %2",
     "Het instellingenbestand %1 kon niet als instellingen worden gelezen. Het is bewaard als %2, en er is "
     "een nieuw instellingenbestand geschreven."},
    {"Münzeinheit des Betrags", "Wert %1; abgerundet %2",
     "Die Einstellungsdatei %1 konnte nicht als Einstellungen gelesen werden. Sie wurde als %2 aufbewahrt, "
     "und eine neue Einstellungsdatei wurde geschrieben."},
    {"Unité monétaire du montant", "Valeur %1 ; arrondie %2",
     "Le fichier de paramètres %1 n'a pas pu être lu comme paramètres. Il a été conservé sous le nom %2, et "
     "un nouveau fichier de paramètres a été écrit."},
}};

} // namespace

const MainColumn& MainCaptions(int language) { return kMain.at(static_cast<size_t>(language)); }

const AboutColumn& AboutCaptions(int language) { return kAbout.at(static_cast<size_t>(language)); }

const PageColumn& PageCaptions(int language) { return kPage.at(static_cast<size_t>(language)); }

const LedgerColumn& LedgerCaptions(int language) { return kLedger.at(static_cast<size_t>(language)); }

const std::array<const char*, kLedgerCaptionCount>& LedgerCaptionNames() { return kLedgerNames; }

const char* LanguageItemCaption(int language) { return kLanguageItems.at(static_cast<size_t>(language)); }
const SupportColumn& SupportCaptions(int language) { return kSupport.at(static_cast<size_t>(language)); }

const char* DesignCaption(MainCaption row)
{
    return row == capAmount ? "A&mount:" : kMain[English][static_cast<size_t>(row)];
}

} // namespace ambimint
